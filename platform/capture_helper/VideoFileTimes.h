// A video's recorded moment (CaptureTimes.h), read by the project's own
// reader of containers, in local time by this system's zone rules. Used by
// the reading helper program.
#pragma once

#include <string>

#include "VideoTimes.h"

namespace platform {

// Empty where the bytes are no video of a known form or hold no moment.
// Never throws.
std::string RecordedTextOf(const media::ByteSource& source);

// The same for the file open at `fd`, read at offsets.
std::string RecordedTextOfFile(int fd, std::uint64_t size);

}  // namespace platform
