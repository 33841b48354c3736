// The test programs' small shared helpers for the environment and files.
#pragma once

#include <string>

namespace support {

// The variable's value, or `fallback` when it is unset or empty: an empty
// variable says nothing.
std::string EnvOr(const char* name, const std::string& fallback);

// The file's bytes, or nothing when it cannot be read.
std::string ReadFileOrEmpty(const std::string& path);

// A short, printable rendering of some bytes for failure messages.
std::string Shown(const std::string& bytes);

}  // namespace support
