// Small pictures made for the cases, each holding what a camera writes into
// its metadata: the EXIF capture times, in a JPEG's APP1 segment, a PNG's
// eXIf chunk or a TIFF file of its own. Each is a whole picture of one pixel.
#pragma once

#include <string>

namespace e2e {

// The EXIF block (a little-endian TIFF structure) with DateTimeOriginal and
// DateTimeDigitized in the Exif directory and DateTimeOriginal in the first
// one, each where given (empty: the tag is left out). It is a TIFF file of
// its own too, as a camera's raw file is.
std::string ExifBlock(const std::string& original, const std::string& digitized,
                      const std::string& imageOriginal = "");

// A TIFF picture of one grey pixel with these capture times, as ExifBlock
// places them.
std::string TiffPicture(const std::string& original, const std::string& digitized,
                        const std::string& imageOriginal = "");

// A JPEG whose APP1 segment holds `exif`; with `truncatedTo`, the file cut
// after that many bytes, its segment's length still claiming the whole.
std::string JpegWith(const std::string& exif, std::size_t truncatedTo = std::string::npos);

// A JPEG with no metadata at all.
std::string PlainJpeg();

// A one-pixel PNG with `exif` in an eXIf chunk.
std::string PngWith(const std::string& exif);

}  // namespace e2e
