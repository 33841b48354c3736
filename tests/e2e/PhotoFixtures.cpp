#include "PhotoFixtures.h"

#include <cstdint>
#include <vector>

namespace e2e {

namespace {

void Le16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void Le32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Be32(std::string& out, std::uint32_t v) {
  for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

std::string PngChunk(const std::string& type, const std::string& data) {
  std::string chunk;
  Be32(chunk, static_cast<std::uint32_t>(data.size()));
  chunk += type + data;
  Be32(chunk, Crc32(type + data));
  return chunk;
}

// One JPEG segment: its marker, its length, its bytes.
std::string Segment(unsigned char marker, const std::string& payload) {
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', static_cast<char>(marker), static_cast<char>((length >> 8) & 0xFF),
                     static_cast<char>(length & 0xFF)} +
         payload;
}

// The image of one grey pixel, baseline, up to the end of the file: a decoder
// that wants a frame before it reads the metadata (the imaging component's
// does) takes the file for the picture it is. Each Huffman table holds one
// code, "0", for the one symbol the scan needs: a DC difference of 0, then the
// end of the block.
std::string OnePixelImage() {
  const std::string oneCode = std::string("\x01", 1) + std::string(16, '\0');  // one code of 1 bit, symbol 0
  return Segment(0xDB, std::string(1, '\0') + std::string(64, '\x01')) +         // quantization table 0
         Segment(0xC0, std::string("\x08\x00\x01\x00\x01\x01\x01\x11\x00", 9)) +  // 8 bits, 1x1, one component
         Segment(0xC4, std::string(1, '\x00') + oneCode) +                        // DC table 0
         Segment(0xC4, std::string(1, '\x10') + oneCode) +                        // AC table 0
         Segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6)) +              // the scan
         "\x3F"                                                                   // the bits 00, then padding
         "\xFF\xD9";
}

// One entry of a TIFF directory: the value's bytes, little-endian.
struct IfdEntry {
  std::uint16_t tag;
  std::uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
  std::uint32_t count;
  std::string value;
};

IfdEntry Ascii(std::uint16_t tag, const std::string& text) {
  return {tag, 2, static_cast<std::uint32_t>(text.size() + 1), text + '\0'};
}
IfdEntry Short(std::uint16_t tag, std::uint16_t value) {
  std::string bytes;
  Le16(bytes, value);
  return {tag, 3, 1, bytes};
}
IfdEntry Long(std::uint16_t tag, std::uint32_t value) {
  std::string bytes;
  Le32(bytes, value);
  return {tag, 4, 1, bytes};
}

// A directory at `offset` followed by the values that do not fit in its
// entries (the entries in the order of their tags, as TIFF wants them).
std::string IfdAt(std::uint32_t offset, const std::vector<IfdEntry>& entries) {
  const std::uint32_t valuesAt = offset + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
  std::string ifd;
  std::string values;
  Le16(ifd, static_cast<std::uint16_t>(entries.size()));
  for (const IfdEntry& entry : entries) {
    Le16(ifd, entry.tag);
    Le16(ifd, entry.type);
    Le32(ifd, entry.count);
    if (entry.value.size() <= 4) {
      ifd += entry.value + std::string(4 - entry.value.size(), '\0');
    } else {
      Le32(ifd, valuesAt + static_cast<std::uint32_t>(values.size()));
      values += entry.value;
      if (values.size() % 2 != 0) values += '\0';
    }
  }
  Le32(ifd, 0);
  return ifd + values;
}

// A little-endian TIFF structure: the first directory (with one grey pixel
// where `withImage`, and DateTimeOriginal of its own where given), the
// Exif directory with the capture times given.
std::string Tiff(const std::string& original, const std::string& digitized, const std::string& imageOriginal,
                 bool withImage) {
  std::vector<IfdEntry> exif;
  if (!original.empty()) exif.push_back(Ascii(0x9003, original));    // DateTimeOriginal
  if (!digitized.empty()) exif.push_back(Ascii(0x9004, digitized));  // DateTimeDigitized
  // The first directory twice: once to learn its size, then with the
  // offsets that follow from it.
  const auto first = [&](std::uint32_t exifAt, std::uint32_t pixelAt) {
    std::vector<IfdEntry> entries;
    if (withImage) {
      entries = {Long(256, 1), Long(257, 1),      Short(258, 8), Short(259, 1), Short(262, 1),
                 Long(273, pixelAt), Short(277, 1), Long(278, 1), Long(279, 1)};
    }
    entries.push_back(Long(0x8769, exifAt));
    if (!imageOriginal.empty()) entries.push_back(Ascii(0x9003, imageOriginal));
    return IfdAt(8, entries);
  };
  const auto exifAt = static_cast<std::uint32_t>(8 + first(0, 0).size());
  const std::string exifIfd = IfdAt(exifAt, exif);
  const auto pixelAt = static_cast<std::uint32_t>(exifAt + exifIfd.size());
  std::string tiff = "II*";
  tiff += '\0';
  Le32(tiff, 8);
  tiff += first(exifAt, pixelAt) + exifIfd;
  if (withImage) tiff += '\x80';
  return tiff;
}

}  // namespace

std::string ExifBlock(const std::string& original, const std::string& digitized, const std::string& imageOriginal) {
  return Tiff(original, digitized, imageOriginal, false);
}

std::string TiffPicture(const std::string& original, const std::string& digitized, const std::string& imageOriginal) {
  return Tiff(original, digitized, imageOriginal, true);
}

std::string JpegWith(const std::string& exif, std::size_t truncatedTo) {
  const std::string jpeg = "\xFF\xD8" + Segment(0xE1, std::string("Exif\0\0", 6) + exif) + OnePixelImage();
  return truncatedTo < jpeg.size() ? jpeg.substr(0, truncatedTo) : jpeg;
}

std::string PlainJpeg() { return "\xFF\xD8" + OnePixelImage(); }

std::string PngWith(const std::string& exif) {
  std::string header;
  Be32(header, 1);  // width
  Be32(header, 1);  // height
  header += std::string("\x08\x00\x00\x00\x00", 5);  // 8-bit greyscale
  // A zlib stream of the one row: filter 0, pixel 0.
  const std::string pixels("\x78\x01\x01\x02\x00\xFD\xFF\x00\x00\x00\x02\x00\x01", 13);
  return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) + PngChunk("eXIf", exif) +
         PngChunk("IDAT", pixels) + PngChunk("IEND", "");
}

}  // namespace e2e
