#include "VideoTimes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "VideoFixtures.h"

namespace media {

void PrintTo(const CalendarMoment& m, std::ostream* os) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", m.year, m.month, m.day, m.hour, m.minute,
                m.second);
  *os << text;
}

void PrintTo(const WallClockTime& t, std::ostream* os) {
  PrintTo(t.moment, os);
  if (t.offsetMinutes) {
    *os << " offset " << *t.offsetMinutes;
  } else {
    *os << " no offset";
  }
}

void PrintTo(const VideoTimes& times, std::ostream* os) {
  *os << "utc ";
  if (times.utc) {
    PrintTo(*times.utc, os);
  } else {
    *os << "none";
  }
  *os << ", wall clock ";
  if (times.wallClock) {
    PrintTo(*times.wallClock, os);
  } else {
    *os << "none";
  }
}

namespace {

using support::Box;
using support::GappedFile;

// What a reading asked of its source.
struct ReadLog {
  int reads = 0;
  std::uint64_t bytes = 0;
  bool outside = false;
};

ByteSource Checked(std::string_view file, ReadLog& log) {
  return ByteSource{file.size(), [file, &log](std::uint64_t offset, std::size_t count, std::uint8_t* into) {
                      ++log.reads;
                      log.bytes += count;
                      if (offset > file.size() || count > file.size() - offset) {
                        log.outside = true;
                        return false;
                      }
                      std::memcpy(into, file.data() + offset, count);
                      return true;
                    }};
}

ByteSource Checked(const GappedFile& file, ReadLog& log) {
  return ByteSource{file.Size(), [&file, &log](std::uint64_t offset, std::size_t count, std::uint8_t* into) {
                      ++log.reads;
                      log.bytes += count;
                      if (offset > file.Size() || count > file.Size() - offset) {
                        log.outside = true;
                        return false;
                      }
                      support::CopyBytes(file, offset, count, into);
                      return true;
                    }};
}

// Every reading of the tests: never a byte outside the file, never more
// reads than the budget.
VideoTimes Read(std::string_view file, ReadLog* logOut = nullptr) {
  ReadLog log;
  const VideoTimes times = ReadVideoTimes(Checked(file, log));
  EXPECT_FALSE(log.outside) << "a read outside the file";
  EXPECT_LE(log.reads, kReadBudget);
  if (logOut) *logOut = log;
  return times;
}

constexpr CalendarMoment kJuly2023{2023, 7, 13, 3, 50, 25};
constexpr std::uint64_t kJuly2023Since1904 = 3772065025;

// ---- the movie header ----

struct HeaderCase {
  const char* name;
  std::string file;
  std::optional<CalendarMoment> utc;
};

TEST(MovieHeader, FormsAndValues) {
  using support::Movie;
  const HeaderCase cases[] = {
      {"mp4_version_0", support::Mp4(kJuly2023Since1904, 0), kJuly2023},
      {"mp4_version_1", support::Mp4(kJuly2023Since1904, 1), kJuly2023},
      // Past 2040, where 32 bits of seconds since 1904 no longer reach.
      {"version_1_beyond_32_bits", support::Mp4(4620542400, 1), CalendarMoment{2050, 6, 1, 12, 0, 0}},
      {"last_second_of_32_bits", support::Mp4(4294967295, 0), CalendarMoment{2040, 2, 6, 6, 28, 15}},
      {"leap_day", support::Mp4(3792052800), CalendarMoment{2024, 2, 29, 12, 0, 0}},
      {"century_leap_day", support::Mp4(3034713599), CalendarMoment{2000, 2, 29, 23, 59, 59}},
      {"new_years_eve", support::Mp4(3566073599, 1), CalendarMoment{2016, 12, 31, 23, 59, 59}},
      {"mov_camera_order", support::Mov(kJuly2023Since1904), kJuly2023},
      {"three_gp", support::ThreeGp(kJuly2023Since1904), kJuly2023},
      {"m4v", Movie({.brand = "M4V ", .creation = kJuly2023Since1904}), kJuly2023},
      {"quicktime_without_ftyp", Movie({.brand = "", .creation = kJuly2023Since1904}), kJuly2023},
      {"moov_after_mdat", Movie({.creation = kJuly2023Since1904, .moovFirst = false}), kJuly2023},
      {"moov_after_large_size_mdat",
       support::FileType("isom") + support::LargeBox("mdat", std::string(100000, 'x')) +
           Box("moov", support::MovieHeader(kJuly2023Since1904)),
       kJuly2023},
      {"moov_of_large_size",
       support::FileType("isom") + support::LargeBox("moov", support::MovieHeader(kJuly2023Since1904)), kJuly2023},
      {"moov_of_size_zero_runs_to_the_end",
       support::FileType("isom") + support::BoxSized(0, "moov", support::MovieHeader(kJuly2023Since1904)),
       kJuly2023},
      {"header_after_a_track",
       support::FileType("isom") + Box("moov", Box("trak", "") + support::MovieHeader(kJuly2023Since1904)),
       kJuly2023},
      {"first_of_two_headers",
       support::FileType("isom") +
           Box("moov", support::MovieHeader(kJuly2023Since1904) + support::MovieHeader(3792052800)),
       kJuly2023},
      // The values of a clock that was never set.
      {"zero", support::Mp4(0), std::nullopt},
      {"zero_version_1", support::Mp4(0, 1), std::nullopt},
      {"unix_epoch", support::Mp4(2082844800), std::nullopt},
      {"unix_epoch_version_1", support::Mp4(2082844800, 1), std::nullopt},
      {"year_2001", support::Mp4(3061152000), std::nullopt},
      // Next to them, real moments.
      {"second_after_1904", support::Mp4(1), CalendarMoment{1904, 1, 1, 0, 0, 1}},
      {"second_before_1970", support::Mp4(2082844799), CalendarMoment{1969, 12, 31, 23, 59, 59}},
      {"second_after_1970", support::Mp4(2082844801), CalendarMoment{1970, 1, 1, 0, 0, 1}},
      {"last_second_of_9999", support::Mp4(255485145599, 1), CalendarMoment{9999, 12, 31, 23, 59, 59}},
      {"year_10000", support::Mp4(255485145600, 1), std::nullopt},
      {"largest_64_bit_value", support::Mp4(~std::uint64_t{0}, 1), std::nullopt},
      // A version this reader does not know, its time where version 1 has it.
      {"version_2",
       support::FileType("isom") + Box("moov", Box("mvhd", std::string("\x02\0\0\0", 4) +
                                                               support::MovieHeader(kJuly2023Since1904, 1).substr(12))),
       std::nullopt},
      {"header_inside_a_track_only",
       support::FileType("isom") + Box("moov", Box("trak", support::MovieHeader(kJuly2023Since1904))),
       std::nullopt},
      {"no_moov", support::FileType("isom") + Box("mdat", "data"), std::nullopt},
      {"header_outside_moov", support::FileType("isom") + support::MovieHeader(kJuly2023Since1904), std::nullopt},
  };
  for (const auto& c : cases) {
    const VideoTimes times = Read(c.file);
    EXPECT_EQ(times.utc, c.utc) << c.name;
    EXPECT_EQ(times.wallClock, std::nullopt) << c.name;
  }
}

TEST(MovieHeader, MalformedFilesGiveNothing) {
  using support::MalformedMovie;
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"moov_past_end", support::Malformed(MalformedMovie::MoovPastEnd, kJuly2023Since1904)},
      {"box_below_header", support::Malformed(MalformedMovie::BoxBelowHeader, kJuly2023Since1904)},
      {"large_size_below_header", support::Malformed(MalformedMovie::LargeSizeBelowHeader, kJuly2023Since1904)},
      {"large_size_huge", support::Malformed(MalformedMovie::LargeSizeHuge, kJuly2023Since1904)},
      {"header_cut", support::Malformed(MalformedMovie::HeaderCut, kJuly2023Since1904)},
      {"size_past_end_before_moov",
       support::FileType("isom") + support::BoxSized(0x7FFFFFFF, "mdat", "") + support::Mp4(kJuly2023Since1904)},
      {"header_in_a_box_past_its_parent",
       support::FileType("isom") +
           Box("moov", support::BoxSized(200, "mvhd", support::MovieHeader(kJuly2023Since1904).substr(8)))},
      {"box_below_header_before_the_header",
       support::FileType("isom") +
           Box("moov", support::BoxSized(3, "trak", "") + support::MovieHeader(kJuly2023Since1904))},
      {"empty", ""},
      {"seven_bytes", std::string("\0\0\0\x08moo", 7)},
      {"text", "this is not a video at all, only some words"},
      {"jpeg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xFF\xD9", 22)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.file), VideoTimes{}) << c.name;
  }
}

TEST(MovieHeader, MalformedBoxAfterTheHeaderKeepsItsTime) {
  const std::string file = support::FileType("isom") +
                           Box("moov", support::MovieHeader(kJuly2023Since1904) + support::BoxSized(5, "trak", "xyz"));
  EXPECT_EQ(Read(file).utc, kJuly2023);
}

TEST(MovieHeader, EveryCutThroughTheMovieBoxGivesNothing) {
  // The camera's order (the movie box last) with the Apple date: a file cut
  // anywhere is malformed before its metadata.
  const std::string file = support::Mov(kJuly2023Since1904, "2023-07-12T20:50:25-0700");
  ASSERT_TRUE(Read(file).wallClock.has_value());
  for (std::size_t length = 0; length < file.size(); ++length) {
    ASSERT_EQ(Read(std::string_view(file).substr(0, length)), VideoTimes{}) << "cut at " << length;
  }
}

TEST(MovieHeader, CutsAfterAMovieBoxThatComesFirstKeepItsTimes) {
  const std::string file = support::Movie(
      {.creation = kJuly2023Since1904, .appleDate = "2023-07-12T20:50:25-0700", .moovFirst = true});
  const VideoTimes whole = Read(file);
  ASSERT_TRUE(whole.utc && whole.wallClock);
  // ftyp, then moov; the media data after it may be cut anywhere.
  const std::size_t movieEnd = file.size() - 24;
  for (std::size_t length = movieEnd; length < file.size(); ++length) {
    EXPECT_EQ(Read(std::string_view(file).substr(0, length)), whole) << "cut at " << length;
  }
  EXPECT_EQ(Read(std::string_view(file).substr(0, movieEnd - 1)), VideoTimes{});
}

// ---- Apple's creation date ----

TEST(ParseIsoDateTime, FormsAndOffsets) {
  const CalendarMoment evening{2023, 7, 12, 20, 50, 25};
  const struct {
    const char* text;
    std::optional<WallClockTime> parsed;
  } cases[] = {
      {"2023-07-12T20:50:25-0700", WallClockTime{evening, -420}},
      {"2023-07-12T20:50:25+02:00", WallClockTime{evening, 120}},
      {"2023-07-12T20:50:25+0530", WallClockTime{evening, 330}},
      {"2023-07-12T20:50:25-03:30", WallClockTime{evening, -210}},
      {"2023-07-12T20:50:25+09", WallClockTime{evening, 540}},
      {"2023-07-12T20:50:25Z", WallClockTime{evening, 0}},
      {"2023-07-12T20:50:25z", WallClockTime{evening, 0}},
      {"2023-07-12T20:50:25+14:00", WallClockTime{evening, 840}},
      {"2023-07-12T20:50:25-12:00", WallClockTime{evening, -720}},
      {"2023-07-12T20:50:25.123-0700", WallClockTime{evening, -420}},
      {"2023-07-12T20:50:25,5Z", WallClockTime{evening, 0}},
      {"2023-07-12T20:50:25.123456789+02:00", WallClockTime{evening, 120}},
      {"2023-07-12T20:50:25", WallClockTime{evening, std::nullopt}},
      {"2023-07-12 20:50:25-0700", WallClockTime{evening, -420}},
      {"2000-02-29T00:00:00Z", WallClockTime{{2000, 2, 29, 0, 0, 0}, 0}},
      {"2024-02-29T23:59:59+01:00", WallClockTime{{2024, 2, 29, 23, 59, 59}, 60}},
      // The wall time is kept: an offset never moves it to another day.
      {"2023-12-31T23:30:00-1000", WallClockTime{{2023, 12, 31, 23, 30, 0}, -600}},
      // Refused.
      {"1900-02-29T12:00:00Z", std::nullopt},
      {"2023-02-29T12:00:00Z", std::nullopt},
      {"2023-07-00T20:50:25Z", std::nullopt},
      {"2023-13-12T20:50:25Z", std::nullopt},
      {"2023-07-12T24:00:00Z", std::nullopt},
      {"2023-07-12T20:60:25Z", std::nullopt},
      {"2023-07-12T20:50:60Z", std::nullopt},
      {"0000-01-01T00:00:00Z", std::nullopt},
      {"2023-07-12T20:50:25+15:00", std::nullopt},
      {"2023-07-12T20:50:25+14:30", std::nullopt},
      {"2023-07-12T20:50:25+07:60", std::nullopt},
      {"2023-07-12T20:50:25+7", std::nullopt},
      {"2023-07-12T20:50:25+07:", std::nullopt},
      {"2023-07-12T20:50:25+07:0", std::nullopt},
      {"2023-07-12T20:50:25+070", std::nullopt},
      {"2023-07-12T20:50:25.Z", std::nullopt},
      {"2023-07-12T20:50:25Z!", std::nullopt},
      {"2023-07-12T20:50:25 ", std::nullopt},
      {"2023-07-12T20:50", std::nullopt},
      {"2023-7-12T20:50:25Z", std::nullopt},
      {"2023-07-12X20:50:25Z", std::nullopt},
      {"2023/07/12T20:50:25Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseIsoDateTime(c.text), c.parsed) << c.text;
  }
  // A writer's terminating NUL bytes are no part of the text.
  EXPECT_EQ(ParseIsoDateTime(std::string("2023-07-12T20:50:25-0700\0\0", 26)), (WallClockTime{evening, -420}));
  EXPECT_EQ(ParseIsoDateTime(std::string("2023-07-12T20:50:25\0-0700", 25)), std::nullopt);
}

TEST(AppleDate, HomesAndForms) {
  using support::AppleMeta;
  using support::MovieHeader;
  const std::string date = "2023-07-12T20:50:25-0700";
  const WallClockTime expected{{2023, 7, 12, 20, 50, 25}, -420};
  const auto movie = [](const std::string& boxes) { return support::FileType("qt  ") + Box("moov", boxes); };
  const struct {
    const char* name;
    std::string file;
    std::optional<WallClockTime> wallClock;
  } cases[] = {
      {"mov_with_apple_date", support::Mov(kJuly2023Since1904, date), expected},
      {"in_user_data",
       support::Movie({.brand = "qt  ", .creation = kJuly2023Since1904, .appleDate = date,
                       .appleHome = support::AppleDateHome::UserData}),
       expected},
      {"iso_form_meta", movie(MovieHeader(kJuly2023Since1904) + AppleMeta({.date = date, .isoForm = true})), expected},
      {"iso_form_meta_in_user_data",
       movie(MovieHeader(kJuly2023Since1904) + Box("udta", AppleMeta({.date = date, .isoForm = true}))), expected},
      {"meta_before_header", movie(AppleMeta({.date = date}) + MovieHeader(kJuly2023Since1904)), expected},
      {"movie_meta_before_user_data",
       movie(MovieHeader(kJuly2023Since1904) + AppleMeta({.date = date}) +
             Box("udta", AppleMeta({.date = "2020-01-01T00:00:00Z"}))),
       expected},
      {"movie_meta_over_earlier_user_data",
       movie(MovieHeader(kJuly2023Since1904) + Box("udta", AppleMeta({.date = "2020-01-01T00:00:00Z"})) +
             AppleMeta({.date = date})),
       expected},
      {"unreadable_movie_meta_then_user_data",
       movie(MovieHeader(kJuly2023Since1904) + AppleMeta({.date = "not a date"}) +
             Box("udta", AppleMeta({.date = date}))),
       expected},
      {"mov_without_apple_date", support::Mov(kJuly2023Since1904), std::nullopt},
      {"binary_data_type", movie(MovieHeader(kJuly2023Since1904) + AppleMeta({.date = date, .dataType = 0})),
       std::nullopt},
      {"other_data_type", movie(MovieHeader(kJuly2023Since1904) + AppleMeta({.date = date, .dataType = 2})),
       std::nullopt},
      {"other_handler", movie(MovieHeader(kJuly2023Since1904) + AppleMeta({.date = date, .handler = "mdir"})),
       std::nullopt},
      {"key_missing", movie(MovieHeader(kJuly2023Since1904) + AppleMeta({.date = date, .keyPresent = false})),
       std::nullopt},
      {"invalid_date", movie(MovieHeader(kJuly2023Since1904) + AppleMeta({.date = "2023-02-29T20:50:25-0700"})),
       std::nullopt},
      {"meta_outside_moov", support::Mp4(kJuly2023Since1904) + AppleMeta({.date = date}), std::nullopt},
  };
  for (const auto& c : cases) {
    const VideoTimes times = Read(c.file);
    EXPECT_EQ(times.wallClock, c.wallClock) << c.name;
    EXPECT_EQ(times.utc, kJuly2023) << c.name;
  }
}

// The keys and items of an Apple meta box built by hand.
std::string KeyedMeta(const std::string& keys, const std::string& items) {
  const std::string handler = Box("hdlr", std::string(8, '\0') + "mdta" + std::string(13, '\0'));
  return Box("meta", handler + Box("keys", keys) + Box("ilst", items));
}

std::string Key(const std::string& name) { return support::BigEndian32(8 + name.size()) + "mdta" + name; }

std::string Item(std::uint32_t index, const std::string& text) {
  return Box(support::BigEndian32(index), Box("data", support::BigEndian32(1) + std::string(4, '\0') + text));
}

TEST(AppleDate, TheItemIsTheKeysIndex) {
  const std::string key = "com.apple.quicktime.creationdate";
  const std::string header = std::string(4, '\0');
  const auto file = [](const std::string& meta) {
    return support::FileType("qt  ") + Box("moov", support::MovieHeader(kJuly2023Since1904) + meta);
  };
  const WallClockTime early{{2021, 1, 2, 3, 4, 5}, 0};
  const WallClockTime late{{2022, 6, 7, 8, 9, 10}, 0};
  const struct {
    const char* name;
    std::string meta;
    std::optional<WallClockTime> wallClock;
  } cases[] = {
      {"first_key", KeyedMeta(header + support::BigEndian32(1) + Key(key), Item(1, "2021-01-02T03:04:05Z")), early},
      // Items in another order than their keys.
      {"items_out_of_order",
       KeyedMeta(header + support::BigEndian32(2) + Key("com.apple.quicktime.make") + Key(key),
                 Item(2, "2022-06-07T08:09:10Z") + Item(1, "2021-01-02T03:04:05Z")),
       late},
      // A key with the name's length but another namespace is not the key.
      {"other_namespace",
       KeyedMeta(header + support::BigEndian32(2) + support::BigEndian32(8 + key.size()) + "udta" + key + Key(key),
                 Item(1, "2021-01-02T03:04:05Z") + Item(2, "2022-06-07T08:09:10Z")),
       late},
      // The name is compared whole.
      {"longer_name",
       KeyedMeta(header + support::BigEndian32(1) + Key(key + "x"), Item(1, "2021-01-02T03:04:05Z")),
       std::nullopt},
      {"no_item_for_the_key",
       KeyedMeta(header + support::BigEndian32(1) + Key(key), Item(2, "2021-01-02T03:04:05Z")), std::nullopt},
      // The count says one key: a second is not looked at.
      {"key_past_the_count",
       KeyedMeta(header + support::BigEndian32(1) + Key("com.apple.quicktime.make") + Key(key),
                 Item(2, "2021-01-02T03:04:05Z")),
       std::nullopt},
      {"key_size_past_the_box",
       KeyedMeta(header + support::BigEndian32(1) + support::BigEndian32(200) + "mdta" + key,
                 Item(1, "2021-01-02T03:04:05Z")),
       std::nullopt},
      {"key_size_below_its_header",
       KeyedMeta(header + support::BigEndian32(2) + support::BigEndian32(4) + "mdta" + Key(key),
                 Item(2, "2021-01-02T03:04:05Z")),
       std::nullopt},
      {"no_keys_box",
       Box("meta", Box("hdlr", std::string(8, '\0') + "mdta" + std::string(13, '\0')) +
                       Box("ilst", Item(1, "2021-01-02T03:04:05Z"))),
       std::nullopt},
      {"no_handler",
       Box("meta", Box("keys", header + support::BigEndian32(1) + Key(key)) +
                       Box("ilst", Item(1, "2021-01-02T03:04:05Z"))),
       std::nullopt},
  };
  for (const auto& c : cases) {
    const VideoTimes times = Read(file(c.meta));
    EXPECT_EQ(times.wallClock, c.wallClock) << c.name;
    EXPECT_EQ(times.utc, kJuly2023) << c.name;
  }
}

TEST(AppleDate, DiffersFromTheHeaderAndBothAreKept) {
  // Taken at 20:50:25 in California: the header holds 03:50:25 UTC of the
  // next day, the Apple date the camera's own evening.
  const VideoTimes times = Read(support::Mov(kJuly2023Since1904, "2023-07-12T20:50:25-0700"));
  EXPECT_EQ(times.utc, kJuly2023);
  EXPECT_EQ(times.wallClock, (WallClockTime{{2023, 7, 12, 20, 50, 25}, -420}));
  // A header that was never set leaves the Apple date.
  const VideoTimes unset = Read(support::Mov(0, "2023-07-12T20:50:25-0700"));
  EXPECT_EQ(unset.utc, std::nullopt);
  EXPECT_EQ(unset.wallClock, (WallClockTime{{2023, 7, 12, 20, 50, 25}, -420}));
}

// ---- AVI ----

TEST(ParseAviDate, Forms) {
  const CalendarMoment june{2004, 6, 19, 14, 35, 27};
  const struct {
    const char* text;
    std::optional<CalendarMoment> parsed;
  } cases[] = {
      {"SUN JUN 19 14:35:27 2004", june},
      {"Sun Jun 19 14:35:27 2004", june},
      {"sun jun 19 14:35:27 2004", june},
      {"SUN JUN 19 14:35:27 2004\n", june},
      {"  SUN  JUN 19  14:35:27 2004  ", june},
      {"WED JUN  9 14:35:27 2004", CalendarMoment{2004, 6, 9, 14, 35, 27}},
      {"WED JUN 9 14:35:27 2004", CalendarMoment{2004, 6, 9, 14, 35, 27}},
      {"TUE FEB 29 00:00:00 2000", CalendarMoment{2000, 2, 29, 0, 0, 0}},
      {"2004:06:19 14:35:27", june},
      {"2004:06:19 14:35:27\r\n", june},
      // Refused.
      {"FOO JUN 19 14:35:27 2004", std::nullopt},
      {"SUN JUX 19 14:35:27 2004", std::nullopt},
      {"SUN JUN 31 14:35:27 2004", std::nullopt},
      {"SUN JUN 0 14:35:27 2004", std::nullopt},
      {"SUN JUN 019 14:35:27 2004", std::nullopt},
      {"SUN JUN 19 14:35:60 2004", std::nullopt},
      {"SUN JUN 19 24:35:27 2004", std::nullopt},
      {"SUN JUN 19 14:35 2004", std::nullopt},
      {"SUN JUN 19 14:35:27 04", std::nullopt},
      {"SUN JUN 19 14:35:27 2004 extra", std::nullopt},
      {"SUN JUN 19 14:35:27", std::nullopt},
      {"MON FEB 29 00:00:00 1900", std::nullopt},
      {"2004:02:30 14:35:27", std::nullopt},
      {"2004:06:19 14:35:60", std::nullopt},
      {"0000:00:00 00:00:00", std::nullopt},
      {"2004:06:19 14:35:27 x", std::nullopt},
      {"2004-06-19 14:35:27", std::nullopt},
      {"2004:06:19T14:35:27", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseAviDate(c.text), c.parsed) << c.text;
  }
  EXPECT_EQ(ParseAviDate(std::string("SUN JUN 19 14:35:27 2004\n\0", 26)), june);
}

TEST(AviDate, InFiles) {
  const WallClockTime june{{2004, 6, 19, 14, 35, 27}, std::nullopt};
  const std::string cameraText("SUN JUN 19 14:35:27 2004\n\0", 26);
  std::string riffPastEnd = support::Avi(cameraText);
  riffPastEnd[4] = static_cast<char>(riffPastEnd[4] + 1);
  const struct {
    const char* name;
    std::string file;
    std::optional<WallClockTime> wallClock;
  } cases[] = {
      {"in_header_list", support::Avi(cameraText), june},
      {"beside_header_list", support::Avi(cameraText, false), june},
      {"odd_length_text", support::Avi(std::string("2004:06:19 14:35:27")), june},
      {"no_idit", support::Avi(std::nullopt), std::nullopt},
      {"unreadable_idit", support::Avi(std::string("yesterday")), std::nullopt},
      {"riff_size_past_end", riffPastEnd, std::nullopt},
      {"cut_in_header_list", support::Avi(cameraText).substr(0, 60), std::nullopt},
  };
  for (const auto& c : cases) {
    const VideoTimes times = Read(c.file);
    EXPECT_EQ(times.wallClock, c.wallClock) << c.name;
    EXPECT_EQ(times.utc, std::nullopt) << c.name;
  }
}

// ---- Matroska ----

TEST(MatroskaDate, InFiles) {
  const struct {
    const char* name;
    std::string file;
    std::optional<CalendarMoment> utc;
  } cases[] = {
      {"matroska", support::Matroska(710913025000000000), kJuly2023},
      {"webm", support::Matroska(710913025000000000, "webm"), kJuly2023},
      {"unknown_segment_size", support::Matroska(710913025000000000, "matroska", true), kJuly2023},
      {"fraction_of_a_second", support::Matroska(710913025999999999), kJuly2023},
      // Before 2001: the fraction rounds down, not toward 2001.
      {"before_2001", support::Matroska(-26438401000000000), CalendarMoment{2000, 2, 29, 23, 59, 59}},
      {"before_2001_with_fraction", support::Matroska(-26438400500000000), CalendarMoment{2000, 2, 29, 23, 59, 59}},
      {"zero", support::Matroska(0), std::nullopt},
      {"unix_epoch", support::Matroska(-978307200000000000), std::nullopt},
      {"no_date", support::Matroska(std::nullopt), std::nullopt},
      {"cut", support::Matroska(710913025000000000).substr(0, 70), std::nullopt},
  };
  for (const auto& c : cases) {
    const VideoTimes times = Read(c.file);
    EXPECT_EQ(times.utc, c.utc) << c.name;
    EXPECT_EQ(times.wallClock, std::nullopt) << c.name;
  }
}

TEST(MatroskaDate, ADateOfAnotherWidthIsNone) {
  // DateUTC is eight bytes; four bytes of the same value are not read as it.
  std::string file = support::Matroska(710913025000000000);
  const std::string date = std::string("\x44\x61\x88", 3) + support::BigEndian32(0x09DDABA1) +
                           support::BigEndian32(0x3152CA00);
  const std::size_t at = file.find(date);
  ASSERT_NE(at, std::string::npos);
  std::string shorter = file;
  // The same length, so that the Info around it stays whole: the rest is a Void element.
  shorter.replace(at, date.size(), std::string("\x44\x61\x84", 3) + support::BigEndian32(0x3152CA00) +
                                       std::string("\xEC\x82\x00\x00", 4));
  EXPECT_EQ(Read(file).utc, kJuly2023);
  EXPECT_EQ(Read(shorter).utc, std::nullopt);
}

// ---- bounded work ----

TEST(Budget, ManyBoxesBeforeTheMovie) {
  const std::string movie = Box("moov", support::MovieHeader(kJuly2023Since1904));
  std::string few = support::FileType("isom");
  for (int i = 0; i < 100; ++i) few += Box("free", "");
  EXPECT_EQ(Read(few + movie).utc, kJuly2023);

  std::string many = support::FileType("isom");
  for (int i = 0; i < 200000; ++i) many += Box("free", "");
  ReadLog log;
  EXPECT_EQ(Read(many + movie, &log), VideoTimes{});
  EXPECT_EQ(log.reads, kReadBudget);
}

TEST(Budget, DeepNesting) {
  std::string nested = Box("moov", support::MovieHeader(kJuly2023Since1904));
  for (int i = 0; i < 2000; ++i) nested = Box(i % 2 ? "udta" : "meta", nested);
  EXPECT_EQ(Read(support::FileType("isom") + Box("moov", nested)), VideoTimes{});
}

TEST(Budget, EndlessKeysAndItems) {
  const std::string header = std::string(4, '\0');
  std::string keys = header + support::BigEndian32(0xFFFFFFFF);
  std::string items;
  for (int i = 0; i < 100000; ++i) {
    keys += support::BigEndian32(8) + "mdta";
    items += Box("free", "");
  }
  keys += Key("com.apple.quicktime.creationdate");
  items += Item(100001, "2021-01-02T03:04:05Z");
  const std::string file =
      support::FileType("qt  ") + Box("moov", support::MovieHeader(kJuly2023Since1904) + KeyedMeta(keys, items));
  ReadLog log;
  const VideoTimes times = Read(file, &log);
  EXPECT_EQ(times.wallClock, std::nullopt);
  // The header came before the keys, and stays.
  EXPECT_EQ(times.utc, kJuly2023);
  EXPECT_EQ(log.reads, kReadBudget);
}

TEST(Budget, ALargeFileIsNeverReadWhole) {
  // Five gigabytes of media data before the movie box.
  const GappedFile file = support::MovieAfterLargeMdat(std::uint64_t{5} << 30, kJuly2023Since1904);
  ReadLog log;
  const VideoTimes times = ReadVideoTimes(Checked(file, log));
  EXPECT_EQ(times.utc, kJuly2023);
  EXPECT_FALSE(log.outside);
  EXPECT_LT(log.reads, 16);
  EXPECT_LT(log.bytes, 256u);
}

TEST(Budget, SizesThatWouldWrapAroundEndTheWalk) {
  // A 64-bit size that, added to its offset, would come back to the start.
  const std::string type = support::FileType("isom");
  const std::uint64_t wrapping = ~std::uint64_t{0} - type.size() + 1;
  const std::string file = type + support::BigEndian32(1) + "free" + support::BigEndian32(wrapping >> 32) +
                           support::BigEndian32(static_cast<std::uint32_t>(wrapping)) + support::Mp4(kJuly2023Since1904);
  EXPECT_EQ(Read(file), VideoTimes{});
}

// ---- the source ----

TEST(ByteSource, FailingAndThrowingSourcesGiveNothing) {
  const std::string file = support::Mov(kJuly2023Since1904, "2023-07-12T20:50:25-0700");
  for (int failAt = 1; failAt < 40; ++failAt) {
    int reads = 0;
    const ByteSource failing{file.size(), [&](std::uint64_t offset, std::size_t count, std::uint8_t* into) {
                               if (++reads == failAt) return false;
                               std::memcpy(into, file.data() + offset, count);
                               return true;
                             }};
    const VideoTimes times = ReadVideoTimes(failing);
    EXPECT_TRUE(!times.utc || *times.utc == kJuly2023) << "fail at read " << failAt;
    EXPECT_TRUE(!times.wallClock || times.wallClock->moment == (CalendarMoment{2023, 7, 12, 20, 50, 25}))
        << "fail at read " << failAt;
    reads = 0;
    const ByteSource throwing{file.size(), [&](std::uint64_t offset, std::size_t count, std::uint8_t* into) {
                                if (++reads == failAt) throw std::runtime_error("the disk went away");
                                std::memcpy(into, file.data() + offset, count);
                                return true;
                              }};
    EXPECT_NO_THROW(ReadVideoTimes(throwing)) << "throw at read " << failAt;
  }
  EXPECT_EQ(ReadVideoTimes(ByteSource{file.size(), nullptr}), VideoTimes{});
}

TEST(ByteSource, SourceOfBytesReadsThem) {
  const std::string file = support::Mov(kJuly2023Since1904, "2023-07-12T20:50:25-0700");
  const VideoTimes times = ReadVideoTimes(SourceOfBytes(file));
  EXPECT_EQ(times.utc, kJuly2023);
  EXPECT_EQ(times.wallClock, (WallClockTime{{2023, 7, 12, 20, 50, 25}, -420}));
}

TEST(VideoFixtures, AGappedFileIsWrittenWithItsSize) {
  const GappedFile file = support::MovieAfterLargeMdat(std::uint64_t{1} << 20, kJuly2023Since1904);
  const std::string path = ::testing::TempDir() + "video-fixture-gapped.mp4";
  ASSERT_TRUE(support::WriteFixture(path, file));
  std::FILE* stream = std::fopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  std::string bytes(static_cast<std::size_t>(file.Size()) + 1, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), stream));
  std::fclose(stream);
  std::remove(path.c_str());
  ASSERT_EQ(bytes.size(), file.Size());
  EXPECT_EQ(Read(bytes).utc, kJuly2023);
}

}  // namespace
}  // namespace media
