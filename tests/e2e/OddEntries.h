// Entries that are neither files nor folders, made for a case, and how long
// a case that could hang on one may take.
#pragma once

#include <string>

namespace e2e {

// Cases that could hang are killed after this many seconds.
inline constexpr int kHangLimit = 20;

void MakeFifo(const std::string& path);
// A socket file, left behind by a socket bound to it and closed.
void MakeSocket(const std::string& path);
void MakeLink(const std::string& target, const std::string& path);

}  // namespace e2e
