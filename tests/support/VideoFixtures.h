// Tiny videos made for the tests, their containers as cameras and phones
// write them: ISO base media and QuickTime (MP4, MOV, M4V, 3GP) with a movie
// header and Apple's keyed creation date, AVI with an IDIT chunk, Matroska
// and WebM with DateUTC. Each holds a few bytes of media data that no player
// would decode; the metadata is what matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace support {

// ---- ISO base media boxes ----

// A box: 32-bit size, type, content.
std::string Box(std::string_view type, std::string_view content);

// A box with size 1 and the 64-bit size after its type.
std::string LargeBox(std::string_view type, std::string_view content);

// A box whose 32-bit size field says `size`, whatever its content holds.
std::string BoxSized(std::uint32_t size, std::string_view type, std::string_view content);

// The four bytes of `value`, big-endian (an ilst item's type is its key's index).
std::string BigEndian32(std::uint32_t value);

// A file-type box with `brand` as its major and compatible brand.
std::string FileType(std::string_view brand);

// A movie header (mvhd) of version 0 (32-bit times) or 1 (64-bit) whose
// creation time is `creation` seconds since 1904-01-01 00:00:00 UTC.
std::string MovieHeader(std::uint64_t creation, int version = 0);

// How an Apple `meta` box holds its date.
struct AppleMetaForm {
  std::string date{};              // the com.apple.quicktime.creationdate text
  std::uint32_t dataType = 1;      // the data box's type (1: UTF-8)
  std::string handler = "mdta";    // the handler's type
  bool isoForm = false;            // a version and flags before the boxes (the ISO form)
  bool keyPresent = true;          // false: the creation date's key is missing
};

// A meta box of a handler, keys and items, as an iPhone writes it: the
// creation date's key third after the make and model, its item last.
std::string AppleMeta(const AppleMetaForm& form);

enum class AppleDateHome { Movie, UserData };

struct MovieForm {
  std::string brand = "isom";      // the major brand; empty: no ftyp (an old QuickTime file)
  std::uint64_t creation = 0;      // the header's creation time, seconds since 1904
  int headerVersion = 0;
  std::string appleDate{};         // empty: no Apple date
  AppleDateHome appleHome = AppleDateHome::Movie;
  bool moovFirst = true;           // false: the movie box after the media data, as cameras write it
};

// A whole file: ftyp, moov (mvhd, a track, the Apple meta) and a small mdat.
std::string Movie(const MovieForm& form);

// The common forms.
std::string Mp4(std::uint64_t creation, int headerVersion = 0);
std::string Mov(std::uint64_t creation, std::string_view appleDate = {});
std::string ThreeGp(std::uint64_t creation);

// Broken files, each with a header whose time would read otherwise.
enum class MalformedMovie {
  MoovPastEnd,           // the movie box's size runs past the end of the file
  BoxBelowHeader,        // a box of size 4 before the movie box
  LargeSizeBelowHeader,  // a box of size 1 whose 64-bit size is 12
  LargeSizeHuge,         // a box whose 64-bit size is 2^64 - 1
  HeaderCut,             // the movie header too short to hold its creation time
};
std::string Malformed(MalformedMovie kind, std::uint64_t creation);

// ---- files too large to build in memory ----

// A file of `head`, then `gap` zero bytes, then `tail`.
struct GappedFile {
  std::string head;
  std::uint64_t gap = 0;
  std::string tail;

  std::uint64_t Size() const { return head.size() + gap + tail.size(); }
};

// The bytes [offset, offset + count) of `file`, which must lie inside it.
void CopyBytes(const GappedFile& file, std::uint64_t offset, std::size_t count, std::uint8_t* into);

// An MP4 whose movie box follows `mediaBytes` of media data in an mdat box of
// 64-bit size (the camera's order, and the box that makes a file of several
// gigabytes).
GappedFile MovieAfterLargeMdat(std::uint64_t mediaBytes, std::uint64_t creation);

// ---- AVI, Matroska ----

// A RIFF AVI file with `idit` as its IDIT chunk's text (none where not
// given), in the header list or beside it.
std::string Avi(std::optional<std::string> idit, bool inHeaderList = true);

// A Matroska file (`docType` "matroska" or "webm") whose segment's Info holds
// DateUTC, nanoseconds since 2001-01-01 UTC (none where not given);
// `unknownSegmentSize` as a live recording writes it.
std::string Matroska(std::optional<std::int64_t> dateUtc, std::string_view docType = "matroska",
                     bool unknownSegmentSize = false);

// ---- files ----

// Writes a fixture to `path`, replacing it; false on failure. The gap of a
// gapped file is left as a hole where the file system allows one, so a
// file of gigabytes takes no room.
bool WriteFixture(const std::string& path, std::string_view bytes);
bool WriteFixture(const std::string& path, const GappedFile& file);

}  // namespace support
