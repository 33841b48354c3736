#include "VideoFixtures.h"

#include <fstream>

namespace support {

namespace {

std::string BigEndian64(std::uint64_t value) {
  return BigEndian32(static_cast<std::uint32_t>(value >> 32)) + BigEndian32(static_cast<std::uint32_t>(value));
}

std::string LittleEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  return bytes;
}

std::string Zeros(std::size_t count) { return std::string(count, '\0'); }

// The 3x3 unity matrix of a header, in 16.16 and 2.30 fixed point.
std::string UnityMatrix() {
  return BigEndian32(0x00010000) + Zeros(12) + BigEndian32(0x00010000) + Zeros(12) + BigEndian32(0x40000000);
}

std::string TrackBox() {
  // A track header (version 0, enabled) and nothing else the reader looks at.
  const std::string trackHeader = BigEndian32(0x00000003) + Zeros(8) + BigEndian32(1) + Zeros(4) +
                                  BigEndian32(1000) + Zeros(16) + UnityMatrix() + BigEndian32(640 << 16) +
                                  BigEndian32(480 << 16);
  return Box("trak", Box("tkhd", trackHeader));
}

std::string MediaData() { return Box("mdat", std::string(16, '\xAB')); }

// The key box and item box of Apple's keyed metadata for these keys and values.
std::string KeyedMetadata(const std::string& handler, const std::string& keysAndItems, bool isoForm) {
  const std::string handlerBox =
      Box("hdlr", Zeros(4) + Zeros(4) + handler + Zeros(12) + std::string(1, '\0'));
  return Box("meta", (isoForm ? Zeros(4) : std::string()) + handlerBox + keysAndItems);
}

std::string DataBox(std::uint32_t type, std::string_view value) {
  return Box("data", BigEndian32(type) + Zeros(4) + std::string(value));
}

// ---- EBML ----

// A size as an EBML variable-length number of `length` bytes.
std::string EbmlSize(std::uint64_t size, int length) {
  std::string bytes(static_cast<std::size_t>(length), '\0');
  for (int i = length - 1; i >= 0; --i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(size & 0xFF);
    size >>= 8;
  }
  bytes[0] = static_cast<char>(static_cast<unsigned char>(bytes[0]) | (0x80 >> (length - 1)));
  return bytes;
}

std::string MinimalEbmlSize(std::uint64_t size) {
  int length = 1;
  while (length < 8 && size >= (std::uint64_t{1} << (7 * length)) - 1) ++length;
  return EbmlSize(size, length);
}

std::string Element(std::string_view id, std::string_view content) {
  return std::string(id) + MinimalEbmlSize(content.size()) + std::string(content);
}

std::string UnsignedElement(std::string_view id, std::uint64_t value) {
  std::string bytes;
  do {
    bytes.insert(bytes.begin(), static_cast<char>(value & 0xFF));
    value >>= 8;
  } while (value != 0);
  return Element(id, bytes);
}

// ---- RIFF ----

std::string Chunk(std::string_view id, std::string_view content) {
  std::string chunk = std::string(id) + LittleEndian32(static_cast<std::uint32_t>(content.size())) + std::string(content);
  if (content.size() % 2 != 0) chunk += '\0';
  return chunk;
}

std::string List(std::string_view type, std::string_view chunks) { return Chunk("LIST", std::string(type) + std::string(chunks)); }

}  // namespace

std::string BigEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>(value >> (24 - 8 * i) & 0xFF);
  return bytes;
}

std::string Box(std::string_view type, std::string_view content) {
  return BoxSized(static_cast<std::uint32_t>(8 + content.size()), type, content);
}

std::string LargeBox(std::string_view type, std::string_view content) {
  return BigEndian32(1) + std::string(type) + BigEndian64(16 + content.size()) + std::string(content);
}

std::string BoxSized(std::uint32_t size, std::string_view type, std::string_view content) {
  return BigEndian32(size) + std::string(type) + std::string(content);
}

std::string FileType(std::string_view brand) {
  return Box("ftyp", std::string(brand) + Zeros(4) + std::string(brand) + "isom");
}

std::string MovieHeader(std::uint64_t creation, int version) {
  std::string content = std::string(1, static_cast<char>(version)) + Zeros(3);
  if (version == 1) {
    // creation, modification, time scale, duration
    content += BigEndian64(creation) + BigEndian64(creation) + BigEndian32(1000) + BigEndian64(2000);
  } else {
    content += BigEndian32(static_cast<std::uint32_t>(creation)) + BigEndian32(static_cast<std::uint32_t>(creation)) +
               BigEndian32(1000) + BigEndian32(2000);
  }
  // rate 1.0, volume 1.0, reserved, matrix, pre-defined, next track
  content += BigEndian32(0x00010000) + std::string("\x01\x00", 2) + Zeros(10) + UnityMatrix() + Zeros(24) +
             BigEndian32(2);
  return Box("mvhd", content);
}

std::string AppleMeta(const AppleMetaForm& form) {
  const std::string_view keyNames[] = {"com.apple.quicktime.make", "com.apple.quicktime.model",
                                       form.keyPresent ? "com.apple.quicktime.creationdate"
                                                       : "com.apple.quicktime.software"};
  std::string keys = Zeros(4) + BigEndian32(3);
  for (const std::string_view name : keyNames) {
    keys += BigEndian32(static_cast<std::uint32_t>(8 + name.size())) + "mdta" + std::string(name);
  }
  const std::string items = Box(BigEndian32(1), DataBox(1, "Apple")) + Box(BigEndian32(2), DataBox(1, "iPhone 12")) +
                            Box(BigEndian32(3), DataBox(form.dataType, form.date));
  return KeyedMetadata(form.handler, Box("keys", keys) + Box("ilst", items), form.isoForm);
}

std::string Movie(const MovieForm& form) {
  const bool quickTime = form.brand == "qt  " || form.brand.empty();
  std::string movie = MovieHeader(form.creation, form.headerVersion) + TrackBox();
  const std::string meta = form.appleDate.empty() ? std::string() : AppleMeta({.date = form.appleDate});
  // QuickTime's user data may end in a 32-bit zero.
  std::string userData = Box("\xA9" "swr", Zeros(4) + "fixture");
  if (form.appleHome == AppleDateHome::UserData) userData += meta;
  if (quickTime) userData += Zeros(4);
  movie += Box("udta", userData);
  if (form.appleHome == AppleDateHome::Movie) movie += meta;

  std::string file = form.brand.empty() ? std::string() : FileType(form.brand);
  if (quickTime) file += Box("wide", "");
  const std::string moov = Box("moov", movie);
  return form.moovFirst ? file + moov + MediaData() : file + MediaData() + moov;
}

std::string Mp4(std::uint64_t creation, int headerVersion) {
  return Movie({.brand = "isom", .creation = creation, .headerVersion = headerVersion});
}

std::string Mov(std::uint64_t creation, std::string_view appleDate) {
  return Movie({.brand = "qt  ", .creation = creation, .appleDate = std::string(appleDate), .moovFirst = false});
}

std::string ThreeGp(std::uint64_t creation) { return Movie({.brand = "3gp4", .creation = creation}); }

std::string Malformed(MalformedMovie kind, std::uint64_t creation) {
  const std::string type = FileType("isom");
  const std::string header = MovieHeader(creation);
  const std::string moov = Box("moov", header);
  switch (kind) {
    case MalformedMovie::MoovPastEnd:
      return type + BoxSized(static_cast<std::uint32_t>(moov.size() + 1), "moov", header);
    // A reader that stepped over either box by its size would land in a
    // movie box and read its header.
    case MalformedMovie::BoxBelowHeader:
      return type + BigEndian32(4) + moov;
    case MalformedMovie::LargeSizeBelowHeader:
      return type + BigEndian32(1) + "free" + BigEndian64(12) + "skip" + moov;
    case MalformedMovie::LargeSizeHuge:
      return type + BigEndian32(1) + "mdat" + BigEndian64(~std::uint64_t{0}) + moov;
    case MalformedMovie::HeaderCut:
      return type + Box("moov", Box("mvhd", header.substr(8, 6)));
  }
  return std::string();
}

void CopyBytes(const GappedFile& file, std::uint64_t offset, std::size_t count, std::uint8_t* into) {
  const std::uint64_t tailStart = file.head.size() + file.gap;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t at = offset + i;
    if (at < file.head.size()) {
      into[i] = static_cast<std::uint8_t>(file.head[at]);
    } else if (at < tailStart) {
      into[i] = 0;
    } else {
      into[i] = static_cast<std::uint8_t>(file.tail[at - tailStart]);
    }
  }
}

GappedFile MovieAfterLargeMdat(std::uint64_t mediaBytes, std::uint64_t creation) {
  GappedFile file;
  file.head = FileType("mp42") + BigEndian32(1) + "mdat" + BigEndian64(16 + mediaBytes);
  file.gap = mediaBytes;
  file.tail = Box("moov", MovieHeader(creation, 0) + TrackBox());
  return file;
}

std::string Avi(std::optional<std::string> idit, bool inHeaderList) {
  // The main header: 56 bytes, of which the reader needs none.
  const std::string mainHeader = Chunk("avih", LittleEndian32(33333) + Zeros(52));
  // An odd-sized chunk before the date, so that its pad byte must be skipped.
  const std::string junk = Chunk("JUNK", "abcde");
  const std::string date = idit ? Chunk("IDIT", *idit) : std::string();
  const std::string stream = List("strl", Chunk("strh", std::string("vids") + "MJPG" + Zeros(48)));
  std::string riff = "AVI ";
  riff += List("hdrl", mainHeader + junk + (inHeaderList ? date : std::string()) + stream);
  if (!inHeaderList) riff += junk + date;
  riff += List("movi", Chunk("00dc", std::string(7, '\xAB')));
  return "RIFF" + LittleEndian32(static_cast<std::uint32_t>(riff.size())) + riff;
}

std::string Matroska(std::optional<std::int64_t> dateUtc, std::string_view docType, bool unknownSegmentSize) {
  const std::string header = Element("\x1A\x45\xDF\xA3",
                                     UnsignedElement("\x42\x86", 1) + UnsignedElement("\x42\xF7", 1) +
                                         UnsignedElement("\x42\xF2", 4) + UnsignedElement("\x42\xF3", 8) +
                                         Element("\x42\x82", docType) + UnsignedElement("\x42\x87", 4) +
                                         UnsignedElement("\x42\x85", 2));
  std::string info = UnsignedElement("\x2A\xD7\xB1", 1000000) + Element("\x4D\x80", "fixture") +
                     Element("\x57\x41", "fixture");
  if (dateUtc) info += Element("\x44\x61", BigEndian64(static_cast<std::uint64_t>(*dateUtc)));
  const std::string seekHead = Element("\x11\x4D\x9B\x74", Element("\x4D\xBB", Element("\x53\xAB", "\x15\x49\xA9\x66")));
  const std::string voidElement = Element("\xEC", Zeros(9));
  const std::string tracks = Element("\x16\x54\xAE\x6B", Element("\xAE", UnsignedElement("\xD7", 1)));
  const std::string cluster = Element("\x1F\x43\xB6\x75", UnsignedElement("\xE7", 0));
  const std::string segment =
      seekHead + voidElement + Element("\x15\x49\xA9\x66", info) + tracks + cluster;
  // Muxers write the segment's size in eight bytes, so that it can be filled in afterwards.
  const std::string size =
      unknownSegmentSize ? std::string("\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8) : EbmlSize(segment.size(), 8);
  return header + "\x18\x53\x80\x67" + size + segment;
}

bool WriteFixture(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

bool WriteFixture(const std::string& path, const GappedFile& file) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(file.head.data(), static_cast<std::streamsize>(file.head.size()));
  if (file.tail.empty() && file.gap > 0) {
    // The last byte of the gap makes the file its full size.
    out.seekp(static_cast<std::streamoff>(file.Size() - 1));
    out.put('\0');
  } else {
    out.seekp(static_cast<std::streamoff>(file.head.size() + file.gap));
    out.write(file.tail.data(), static_cast<std::streamsize>(file.tail.size()));
  }
  out.close();
  return static_cast<bool>(out);
}

}  // namespace support
