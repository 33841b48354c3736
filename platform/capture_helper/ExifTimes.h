// The capture times of a picture, read with libexiv2. Used by the reading
// helper program (and its fuzz target), never by the tool itself: a library
// fault on a hostile file ends the helper, not the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "CaptureTimes.h"

namespace platform {

// The EXIF texts of the file at `path` (Exif.Photo.DateTimeOriginal and
// DateTimeDigitized, Exif.Image.DateTimeOriginal); empty where absent or
// unreadable. Never throws.
CaptureTimes ExifTimesOfFile(const std::string& path);

// The same for a file's bytes in memory.
CaptureTimes ExifTimesOfBytes(const std::uint8_t* data, std::size_t size);

}  // namespace platform
