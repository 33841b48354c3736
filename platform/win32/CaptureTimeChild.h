// The child process that reads pictures' capture times for the tool
// (CaptureTimes.cpp). Internal to platform/win32.
#pragma once

#include <string>
#include <vector>

namespace platform::win32 {

// Where `arguments` are the child's own, serves the requests on standard
// input until it ends and ends the process; else returns at once.
void ServeCaptureTimesWhenAsked(const std::vector<std::string>& arguments);

}  // namespace platform::win32
