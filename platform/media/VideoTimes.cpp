#include "VideoTimes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Calendar.h"

namespace media {

namespace {

// ---- bounded reading ----

// Every read of one file goes through here: inside the file, at most
// kMaxReadBytes, and no more than kReadBudget of them, so that no chain of
// boxes, however long or however sized, makes the reading slow.
struct Reader {
  const ByteSource& source;
  int readsLeft = kReadBudget;
};

bool ReadAt(Reader& reader, std::uint64_t offset, std::size_t count, std::uint8_t* into) {
  if (count == 0) return true;
  if (count > kMaxReadBytes || reader.readsLeft <= 0) return false;
  if (offset > reader.source.size || count > reader.source.size - offset) return false;
  --reader.readsLeft;
  return reader.source.read(offset, count, into);
}

std::uint32_t Be32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
         static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}

std::uint64_t Be64(const std::uint8_t* b) { return static_cast<std::uint64_t>(Be32(b)) << 32 | Be32(b + 4); }

std::uint32_t Le32(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[3]) << 24 | static_cast<std::uint32_t>(b[2]) << 16 |
         static_cast<std::uint32_t>(b[1]) << 8 | b[0];
}

// A four-character code as the containers store it, read big-endian.
constexpr std::uint32_t Tag(const char (&code)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(code[3]));
}

// A stretch of the file, [begin, end).
struct Range {
  std::uint64_t begin = 0;
  std::uint64_t end = 0;

  std::uint64_t Length() const { return end - begin; }
};

// ---- moments ----

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kUnixOf1904 = -2082844800;
constexpr std::int64_t kUnixOf2001 = 978307200;
constexpr std::int64_t kUnixOfYear1 = -62135596800;
constexpr std::int64_t kUnixOfYear10000 = 253402300800;

std::int64_t FloorDiv(std::int64_t value, std::int64_t by) {
  const std::int64_t quotient = value / by;
  return quotient * by > value ? quotient - 1 : quotient;
}

// The UTC moment `unixSeconds` after 1970-01-01; none for the epochs that
// writers leave when the clock was never set, and outside the years 1..9999.
std::optional<CalendarMoment> UtcMoment(std::int64_t unixSeconds) {
  if (unixSeconds == kUnixOf1904 || unixSeconds == 0 || unixSeconds == kUnixOf2001) return std::nullopt;
  if (unixSeconds < kUnixOfYear1 || unixSeconds >= kUnixOfYear10000) return std::nullopt;
  const std::int64_t days = FloorDiv(unixSeconds, kSecondsPerDay);
  const std::int64_t secondOfDay = unixSeconds - days * kSecondsPerDay;

  // The civil date of a day count, in eras of 400 years that start on 1 March.
  const std::int64_t shifted = days + 719468;
  const std::int64_t era = FloorDiv(shifted, 146097);
  const std::int64_t dayOfEra = shifted - era * 146097;
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;

  CalendarMoment moment;
  moment.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  moment.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  moment.year = static_cast<int>(yearOfEra + era * 400 + (moment.month <= 2 ? 1 : 0));
  moment.hour = static_cast<int>(secondOfDay / 3600);
  moment.minute = static_cast<int>(secondOfDay / 60 % 60);
  moment.second = static_cast<int>(secondOfDay % 60);
  return moment;
}

bool IsCalendarMoment(const CalendarMoment& m) {
  return textutil::IsCalendarMoment(m.year, m.month, m.day, m.hour, m.minute, m.second);
}

// ---- texts ----

// Reads a text from the front: fixed runs of digits and single characters.
struct TextCursor {
  std::string_view text;
  std::size_t pos = 0;

  bool AtEnd() const { return pos == text.size(); }

  bool Digits(std::size_t count, int& value) {
    if (text.size() - pos < count) return false;
    int read = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = text[pos + i];
      if (c < '0' || c > '9') return false;
      read = read * 10 + (c - '0');
    }
    value = read;
    pos += count;
    return true;
  }

  bool Take(char c) {
    if (AtEnd() || text[pos] != c) return false;
    ++pos;
    return true;
  }

  bool TakeDigitRun() {
    const std::size_t start = pos;
    while (!AtEnd() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    return pos > start;
  }
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The position of `word` among `names` (three letters each, any case), or -1.
int IndexOfName(std::string_view word, const char* const (&names)[12], int count) {
  if (word.size() != 3) return -1;
  for (int i = 0; i < count; ++i) {
    if (Upper(word[0]) == names[i][0] && Upper(word[1]) == names[i][1] && Upper(word[2]) == names[i][2]) return i;
  }
  return -1;
}

// The next run of characters other than spaces, taken off the front.
std::string_view NextWord(std::string_view& text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  std::size_t length = 0;
  while (length < text.size() && text[length] != ' ') ++length;
  const std::string_view word = text.substr(0, length);
  text.remove_prefix(length);
  return word;
}

bool ClockTime(std::string_view word, CalendarMoment& moment) {
  TextCursor cursor{word};
  return cursor.Digits(2, moment.hour) && cursor.Take(':') && cursor.Digits(2, moment.minute) && cursor.Take(':') &&
         cursor.Digits(2, moment.second) && cursor.AtEnd();
}

// ---- ISO base media and QuickTime ----

struct Box {
  std::uint32_t type = 0;
  Range content;
};

// The box that starts at `offset` inside `within`; none at its end, or where
// the box is malformed: a size below its own header or past the end of
// `within`. Size 0 runs to the end of `within`, size 1 is followed by the
// 64-bit size.
std::optional<Box> BoxAt(Reader& reader, std::uint64_t offset, const Range& within) {
  if (offset >= within.end || within.end - offset < 8) return std::nullopt;
  std::uint8_t header[16];
  if (!ReadAt(reader, offset, 8, header)) return std::nullopt;
  std::uint64_t size = Be32(header);
  std::uint64_t headerSize = 8;
  if (size == 1) {
    if (within.end - offset < 16 || !ReadAt(reader, offset + 8, 8, header + 8)) return std::nullopt;
    size = Be64(header + 8);
    headerSize = 16;
  } else if (size == 0) {
    size = within.end - offset;
  }
  if (size < headerSize || size > within.end - offset) return std::nullopt;
  return Box{Be32(header + 4), {offset + headerSize, offset + size}};
}

// Calls `visit` with each box inside `within` while it returns true. A
// malformed box ends the walk; what was read before it stays.
template <typename Visit>
void ForEachBox(Reader& reader, const Range& within, Visit visit) {
  std::uint64_t offset = within.begin;
  while (const auto box = BoxAt(reader, offset, within)) {
    if (!visit(*box)) return;
    offset = box->content.end;
  }
}

// The creation time of a movie header, seconds since 1904 in 32 bits
// (version 0) or 64 (version 1).
std::optional<CalendarMoment> MovieHeaderTime(Reader& reader, const Range& header) {
  std::uint8_t bytes[12];
  if (header.Length() < 4 || !ReadAt(reader, header.begin, 4, bytes)) return std::nullopt;
  const std::size_t width = bytes[0] == 0 ? 4 : bytes[0] == 1 ? 8 : 0;
  if (width == 0 || header.Length() < 4 + width || !ReadAt(reader, header.begin + 4, width, bytes + 4)) {
    return std::nullopt;
  }
  const std::uint64_t seconds = width == 4 ? Be32(bytes + 4) : Be64(bytes + 4);
  constexpr auto kLast = static_cast<std::uint64_t>(kUnixOfYear10000 - kUnixOf1904);
  if (seconds >= kLast) return std::nullopt;
  return UtcMoment(static_cast<std::int64_t>(seconds) + kUnixOf1904);
}

constexpr std::string_view kCreationDateKey = "com.apple.quicktime.creationdate";

// The 1-based index of the creation date among the keys of a `keys` box.
std::optional<std::uint32_t> CreationDateIndex(Reader& reader, const Range& keys) {
  std::uint8_t bytes[kMaxReadBytes];
  if (keys.Length() < 8 || !ReadAt(reader, keys.begin, 8, bytes)) return std::nullopt;
  const std::uint32_t count = Be32(bytes + 4);
  std::uint64_t offset = keys.begin + 8;
  for (std::uint32_t index = 1; index <= count && offset < keys.end && keys.end - offset >= 8; ++index) {
    if (!ReadAt(reader, offset, 8, bytes)) return std::nullopt;
    const std::uint32_t size = Be32(bytes);
    if (size < 8 || size > keys.end - offset) return std::nullopt;
    if (Be32(bytes + 4) == Tag("mdta") && size - 8 == kCreationDateKey.size()) {
      if (!ReadAt(reader, offset + 8, kCreationDateKey.size(), bytes)) return std::nullopt;
      if (std::memcmp(bytes, kCreationDateKey.data(), kCreationDateKey.size()) == 0) return index;
    }
    if (index == UINT32_MAX) break;
    offset += size;
  }
  return std::nullopt;
}

// The date in a `data` box: a type of 1 (UTF-8 text), a locale, the text.
std::optional<WallClockTime> DataDate(Reader& reader, const Range& data) {
  std::uint8_t bytes[kMaxReadBytes];
  if (data.Length() < 8 || !ReadAt(reader, data.begin, 8, bytes) || Be32(bytes) != 1) return std::nullopt;
  const std::uint64_t length = data.Length() - 8;
  if (length > kMaxReadBytes || !ReadAt(reader, data.begin + 8, static_cast<std::size_t>(length), bytes)) {
    return std::nullopt;
  }
  return ParseIsoDateTime(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)));
}

// The date of the first item of `ilst` whose type is the key's index.
std::optional<WallClockTime> ItemDate(Reader& reader, const Range& items, std::uint32_t index) {
  std::optional<WallClockTime> date;
  ForEachBox(reader, items, [&](const Box& item) {
    if (item.type != index) return true;
    ForEachBox(reader, item.content, [&](const Box& data) {
      if (data.type == Tag("data")) date = DataDate(reader, data.content);
      return !date;
    });
    return false;
  });
  return date;
}

// Apple's creation date in a `meta` box whose handler is "mdta".
std::optional<WallClockTime> AppleCreationDate(Reader& reader, const Range& meta) {
  // QuickTime's meta box holds its boxes at once; the ISO form puts a
  // version and flags before them, which are zero where a box would start
  // with its size.
  Range children = meta;
  std::uint8_t bytes[12];
  if (meta.Length() < 12 || !ReadAt(reader, meta.begin, 4, bytes)) return std::nullopt;
  if (Be32(bytes) == 0) children.begin += 4;

  bool keyedItems = false;
  std::optional<Range> keys;
  std::optional<Range> items;
  ForEachBox(reader, children, [&](const Box& box) {
    if (box.type == Tag("hdlr") && box.content.Length() >= 12 && ReadAt(reader, box.content.begin, 12, bytes)) {
      keyedItems = Be32(bytes + 8) == Tag("mdta");
    } else if (box.type == Tag("keys") && !keys) {
      keys = box.content;
    } else if (box.type == Tag("ilst") && !items) {
      items = box.content;
    }
    return true;
  });
  if (!keyedItems || !keys || !items) return std::nullopt;
  const auto index = CreationDateIndex(reader, *keys);
  if (!index) return std::nullopt;
  return ItemDate(reader, *items, *index);
}

VideoTimes MovieTimes(Reader& reader, const Range& movie) {
  VideoTimes times;
  bool headerSeen = false;
  std::optional<Range> userData;
  ForEachBox(reader, movie, [&](const Box& box) {
    if (box.type == Tag("mvhd") && !headerSeen) {
      headerSeen = true;
      times.utc = MovieHeaderTime(reader, box.content);
    } else if (box.type == Tag("meta") && !times.wallClock) {
      times.wallClock = AppleCreationDate(reader, box.content);
    } else if (box.type == Tag("udta") && !userData) {
      userData = box.content;
    }
    return true;
  });
  // Some writers keep the Apple date in the user data instead.
  if (!times.wallClock && userData) {
    ForEachBox(reader, *userData, [&](const Box& box) {
      if (box.type == Tag("meta")) times.wallClock = AppleCreationDate(reader, box.content);
      return !times.wallClock;
    });
  }
  return times;
}

VideoTimes IsoMediaTimes(Reader& reader) {
  VideoTimes times;
  ForEachBox(reader, Range{0, reader.source.size}, [&](const Box& box) {
    if (box.type != Tag("moov")) return true;
    times = MovieTimes(reader, box.content);
    return false;
  });
  return times;
}

// ---- AVI ----

struct Chunk {
  std::uint32_t id = 0;
  Range content;
};

// The RIFF chunk at `offset` inside `within`: a code, a little-endian size,
// the content padded to an even length.
std::optional<Chunk> ChunkAt(Reader& reader, std::uint64_t offset, const Range& within) {
  if (offset >= within.end || within.end - offset < 8) return std::nullopt;
  std::uint8_t header[8];
  if (!ReadAt(reader, offset, 8, header)) return std::nullopt;
  const std::uint32_t size = Le32(header + 4);
  if (size > within.end - offset - 8) return std::nullopt;
  return Chunk{Be32(header), {offset + 8, offset + 8 + size}};
}

std::uint64_t AfterChunk(const Chunk& chunk) { return chunk.content.end + (chunk.content.Length() & 1); }

std::optional<WallClockTime> AviDate(Reader& reader, const Range& text) {
  std::uint8_t bytes[kMaxReadBytes];
  if (text.Length() > kMaxReadBytes || !ReadAt(reader, text.begin, static_cast<std::size_t>(text.Length()), bytes)) {
    return std::nullopt;
  }
  const auto moment =
      ParseAviDate(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(text.Length())));
  if (!moment) return std::nullopt;
  return WallClockTime{*moment, std::nullopt};
}

// The IDIT date of an AVI file, in its header list or beside it.
VideoTimes AviTimes(Reader& reader, std::uint32_t riffSize) {
  VideoTimes times;
  if (riffSize < 4 || riffSize > reader.source.size - 8) return times;
  const Range file{12, 8 + static_cast<std::uint64_t>(riffSize)};
  std::uint64_t offset = file.begin;
  while (const auto chunk = ChunkAt(reader, offset, file)) {
    offset = AfterChunk(*chunk);
    if (chunk->id == Tag("IDIT")) {
      times.wallClock = AviDate(reader, chunk->content);
      return times;
    }
    std::uint8_t listType[4];
    if (chunk->id != Tag("LIST") || chunk->content.Length() < 4 ||
        !ReadAt(reader, chunk->content.begin, 4, listType) || Be32(listType) != Tag("hdrl")) {
      continue;
    }
    const Range list{chunk->content.begin + 4, chunk->content.end};
    std::uint64_t inner = list.begin;
    while (const auto item = ChunkAt(reader, inner, list)) {
      inner = AfterChunk(*item);
      if (item->id == Tag("IDIT")) {
        times.wallClock = AviDate(reader, item->content);
        return times;
      }
    }
  }
  return times;
}

// ---- Matroska and WebM ----

constexpr std::uint32_t kEbmlHeader = 0x1A45DFA3;
constexpr std::uint32_t kSegment = 0x18538067;
constexpr std::uint32_t kSegmentInfo = 0x1549A966;
constexpr std::uint32_t kDateUtc = 0x4461;

struct Element {
  std::uint32_t id = 0;
  Range content;
};

// The EBML element at `offset` inside `within`: an ID of 1 to 4 bytes (its
// length marker kept), a size of 1 to 8 bytes (its marker dropped). A size of
// all ones is unknown and runs to the end of `within`.
std::optional<Element> ElementAt(Reader& reader, std::uint64_t offset, const Range& within) {
  if (offset >= within.end) return std::nullopt;
  std::uint8_t bytes[12];
  const auto available = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof bytes, within.end - offset));
  if (!ReadAt(reader, offset, available, bytes)) return std::nullopt;

  const std::size_t idLength = static_cast<std::size_t>(std::countl_zero(bytes[0])) + 1;
  if (idLength > 4 || idLength >= available) return std::nullopt;
  std::uint32_t id = 0;
  for (std::size_t i = 0; i < idLength; ++i) id = id << 8 | bytes[i];

  const std::uint8_t first = bytes[idLength];
  const std::size_t sizeLength = static_cast<std::size_t>(std::countl_zero(first)) + 1;
  if (sizeLength > 8 || idLength + sizeLength > available) return std::nullopt;
  std::uint64_t size = first & (0xFFu >> sizeLength);
  for (std::size_t i = 1; i < sizeLength; ++i) size = size << 8 | bytes[idLength + i];
  const bool unknown = size == (std::uint64_t{1} << (7 * sizeLength)) - 1;

  const std::uint64_t begin = offset + idLength + sizeLength;
  if (unknown) return Element{id, {begin, within.end}};
  if (size > within.end - begin) return std::nullopt;
  return Element{id, {begin, begin + size}};
}

template <typename Visit>
void ForEachElement(Reader& reader, const Range& within, Visit visit) {
  std::uint64_t offset = within.begin;
  while (const auto element = ElementAt(reader, offset, within)) {
    if (!visit(*element)) return;
    offset = element->content.end;
  }
}

// DateUTC in the segment's first Info: nanoseconds since 2001-01-01 UTC, a
// signed 8-byte number.
std::optional<CalendarMoment> SegmentDate(Reader& reader, const Range& segment) {
  std::optional<CalendarMoment> date;
  ForEachElement(reader, segment, [&](const Element& info) {
    if (info.id != kSegmentInfo) return true;
    ForEachElement(reader, info.content, [&](const Element& field) {
      if (field.id != kDateUtc) return true;
      std::uint8_t bytes[8];
      if (field.content.Length() == 8 && ReadAt(reader, field.content.begin, 8, bytes)) {
        const auto nanoseconds = static_cast<std::int64_t>(Be64(bytes));
        date = UtcMoment(FloorDiv(nanoseconds, 1000000000) + kUnixOf2001);
      }
      return false;
    });
    return false;
  });
  return date;
}

VideoTimes MatroskaTimes(Reader& reader) {
  VideoTimes times;
  const Range file{0, reader.source.size};
  const auto header = ElementAt(reader, 0, file);
  if (!header || header->id != kEbmlHeader) return times;
  ForEachElement(reader, Range{header->content.end, file.end}, [&](const Element& element) {
    if (element.id != kSegment) return true;
    times.utc = SegmentDate(reader, element.content);
    return false;
  });
  return times;
}

}  // namespace

ByteSource SourceOfBytes(std::string_view bytes) {
  return ByteSource{bytes.size(), [bytes](std::uint64_t offset, std::size_t count, std::uint8_t* into) {
                      if (offset > bytes.size() || count > bytes.size() - offset) return false;
                      std::memcpy(into, bytes.data() + offset, count);
                      return true;
                    }};
}

VideoTimes ReadVideoTimes(const ByteSource& source) noexcept {
  try {
    Reader reader{source};
    std::uint8_t magic[12];
    if (source.size >= 12 && ReadAt(reader, 0, 12, magic)) {
      if (Be32(magic) == Tag("RIFF") && Be32(magic + 8) == Tag("AVI ")) return AviTimes(reader, Le32(magic + 4));
      if (Be32(magic) == kEbmlHeader) return MatroskaTimes(reader);
    }
    return IsoMediaTimes(reader);
  } catch (...) {
    // A source that throws ends the reading like one that fails.
    return VideoTimes{};
  }
}

std::optional<WallClockTime> ParseIsoDateTime(std::string_view text) noexcept {
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
  TextCursor cursor{text};
  WallClockTime time;
  CalendarMoment& m = time.moment;
  if (!(cursor.Digits(4, m.year) && cursor.Take('-') && cursor.Digits(2, m.month) && cursor.Take('-') &&
        cursor.Digits(2, m.day))) {
    return std::nullopt;
  }
  if (!(cursor.Take('T') || cursor.Take('t') || cursor.Take(' '))) return std::nullopt;
  if (!(cursor.Digits(2, m.hour) && cursor.Take(':') && cursor.Digits(2, m.minute) && cursor.Take(':') &&
        cursor.Digits(2, m.second))) {
    return std::nullopt;
  }
  if ((cursor.Take('.') || cursor.Take(',')) && !cursor.TakeDigitRun()) return std::nullopt;

  if (cursor.Take('Z') || cursor.Take('z')) {
    time.offsetMinutes = 0;
  } else if (!cursor.AtEnd()) {
    const bool east = cursor.Take('+');
    if (!east && !cursor.Take('-')) return std::nullopt;
    int hours = 0;
    int minutes = 0;
    if (!cursor.Digits(2, hours)) return std::nullopt;
    if (cursor.Take(':') ? !cursor.Digits(2, minutes) : !cursor.AtEnd() && !cursor.Digits(2, minutes)) {
      return std::nullopt;
    }
    if (minutes > 59 || hours * 60 + minutes > 14 * 60) return std::nullopt;
    time.offsetMinutes = (east ? 1 : -1) * (hours * 60 + minutes);
  }
  if (!cursor.AtEnd() || !IsCalendarMoment(m)) return std::nullopt;
  return time;
}

std::optional<CalendarMoment> ParseAviDate(std::string_view text) noexcept {
  text = Trimmed(text);
  CalendarMoment m;

  // 2004:06:19 14:35:27
  TextCursor cursor{text};
  if (cursor.Digits(4, m.year)) {
    const bool read = cursor.Take(':') && cursor.Digits(2, m.month) && cursor.Take(':') && cursor.Digits(2, m.day) &&
                      cursor.Take(' ') && ClockTime(text.substr(cursor.pos), m);
    if (!read || !IsCalendarMoment(m)) return std::nullopt;
    return m;
  }

  // SUN JUN 19 14:35:27 2004
  static const char* const kDays[12] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
  static const char* const kMonths[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  if (IndexOfName(NextWord(text), kDays, 7) < 0) return std::nullopt;
  m.month = IndexOfName(NextWord(text), kMonths, 12) + 1;
  const std::string_view day = NextWord(text);
  TextCursor dayCursor{day};
  if (m.month == 0 || day.empty() || day.size() > 2 || !dayCursor.Digits(day.size(), m.day)) return std::nullopt;
  if (!ClockTime(NextWord(text), m)) return std::nullopt;
  const std::string_view year = NextWord(text);
  TextCursor yearCursor{year};
  if (year.size() != 4 || !yearCursor.Digits(4, m.year) || !NextWord(text).empty()) return std::nullopt;
  if (!IsCalendarMoment(m)) return std::nullopt;
  return m;
}

}  // namespace media
