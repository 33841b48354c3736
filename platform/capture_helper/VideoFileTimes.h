// A video's recorded moment (CaptureTimes.h), read from its file by the
// project's own reader of containers. Used by the reading helper program.
#pragma once

#include <string>

namespace platform {

// Empty where the file is no video of a known form, holds no moment, or
// cannot be read. Never throws.
std::string RecordedTextOfFile(const std::string& path);

}  // namespace platform
