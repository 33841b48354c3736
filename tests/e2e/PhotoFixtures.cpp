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

}  // namespace

std::string ExifBlock(const std::string& original, const std::string& digitized, const std::string& imageOriginal) {
  std::vector<std::pair<std::uint16_t, std::string>> tags;
  if (!original.empty()) tags.emplace_back(0x9003, original);    // DateTimeOriginal
  if (!digitized.empty()) tags.emplace_back(0x9004, digitized);  // DateTimeDigitized
  const std::string imageValue = imageOriginal.empty() ? std::string() : imageOriginal + '\0';
  std::string tiff = "II*";
  tiff += '\0';
  Le32(tiff, 8);
  // IFD0: the pointer to the Exif IFD, and DateTimeOriginal of its own where
  // given (its text right after the directory), in the order of their tags.
  const std::uint16_t ifd0Entries = imageValue.empty() ? 1 : 2;
  const std::uint32_t imageText = 8 + 2 + 12 * ifd0Entries + 4;
  const std::uint32_t exifIfd = imageText + static_cast<std::uint32_t>(imageValue.size());
  Le16(tiff, ifd0Entries);
  Le16(tiff, 0x8769);
  Le16(tiff, 4);  // LONG
  Le32(tiff, 1);
  Le32(tiff, exifIfd);
  if (!imageValue.empty()) {
    Le16(tiff, 0x9003);
    Le16(tiff, 2);  // ASCII
    Le32(tiff, static_cast<std::uint32_t>(imageValue.size()));
    Le32(tiff, imageText);
  }
  Le32(tiff, 0);
  tiff += imageValue;
  // The Exif IFD: the times as ASCII, their texts after the entries.
  std::uint32_t data = exifIfd + 2 + 12 * static_cast<std::uint32_t>(tags.size()) + 4;
  std::string texts;
  Le16(tiff, static_cast<std::uint16_t>(tags.size()));
  for (const auto& [tag, text] : tags) {
    const std::string value = text + '\0';
    Le16(tiff, tag);
    Le16(tiff, 2);  // ASCII
    Le32(tiff, static_cast<std::uint32_t>(value.size()));
    Le32(tiff, data + static_cast<std::uint32_t>(texts.size()));
    texts += value;
  }
  Le32(tiff, 0);
  return tiff + texts;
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
