// The capture times that videos keep in their container: the movie header
// and Apple's creation date of ISO base media and QuickTime files (MP4, MOV,
// M4V, 3GP), an AVI's IDIT chunk, Matroska's and WebM's DateUTC.
//
// Pure: the bytes come through a byte source that the caller backs by a file,
// and only the headers of the boxes on the way to the metadata and the few
// fields wanted are read, never the media data. The work is bounded however
// hostile the file: at most kReadBudget reads of at most kMaxReadBytes each,
// every one inside the file. Nothing is thrown out of this file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace media {

// The bytes of one file, read at any offset.
struct ByteSource {
  std::uint64_t size = 0;
  // Fills `into` with the `count` bytes at `offset` (always inside `size`);
  // false when they cannot all be read, which ends the reading.
  std::function<bool(std::uint64_t offset, std::size_t count, std::uint8_t* into)> read;
};

// A source over bytes in memory, which must outlive it.
ByteSource SourceOfBytes(std::string_view bytes);

inline constexpr int kReadBudget = 4096;
inline constexpr std::size_t kMaxReadBytes = 64;

// A moment on the Gregorian calendar, to the second; every moment this file
// hands out passes textutil::IsCalendarMoment.
struct CalendarMoment {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;

  bool operator==(const CalendarMoment&) const = default;
};

// A moment as the camera's clock showed it where it was taken, and the offset
// east of UTC that the text gave with it (none: the text had no offset).
struct WallClockTime {
  CalendarMoment moment;
  std::optional<int> offsetMinutes;

  bool operator==(const WallClockTime&) const = default;
};

struct VideoTimes {
  // The container's own creation moment, in UTC: the movie header's
  // (`moov/mvhd`) or Matroska's DateUTC. The moments that writers use for
  // "never set" (1904-01-01, 1970-01-01 and 2001-01-01 00:00:00) are none.
  std::optional<CalendarMoment> utc;
  // The camera's own clock: Apple's com.apple.quicktime.creationdate (its
  // offset checked, the wall time kept as written) or an AVI's IDIT text.
  std::optional<WallClockTime> wallClock;

  bool operator==(const VideoTimes&) const = default;
};

// The times of the file behind `source`; empty where it is no video of a
// known form, is malformed before its metadata, or holds none.
VideoTimes ReadVideoTimes(const ByteSource& source) noexcept;

// An ISO 8601 date and time as Apple's devices write it:
// YYYY-MM-DDThh:mm:ss (a space for the T too), optional fractional seconds
// after "." or ",", then optionally Z, +hh:mm, +hhmm or +hh (or "-"), the
// offset at most 14 hours. Trailing NUL bytes are ignored; anything else
// after the time is refused.
std::optional<WallClockTime> ParseIsoDateTime(std::string_view text) noexcept;

// An AVI's IDIT text: "SUN JUN 19 14:35:27 2004" (any letter case, spaces
// between the fields, the day in one or two digits) or "2004:06:19 14:35:27";
// trailing spaces, line ends and NUL bytes are ignored.
std::optional<CalendarMoment> ParseAviDate(std::string_view text) noexcept;

}  // namespace media
