// The reader of videos' capture times on random and mutated containers (MP4,
// MOV, 3GP, AVI, Matroska), and its two date texts on the input as a text.
//
// The input is read twice: as a file of its own size, and as the start of a
// file of a terabyte whose rest is zeros (the sizes of its boxes then reach
// far, as in a real video of gigabytes).
//
// Properties:
// - No read outside the file, no read of more than kMaxReadBytes, no more
//   than kReadBudget reads: a file of any size is never read whole.
// - A moment given is a real calendar moment (checked against the standard
//   library's calendar), and a UTC moment is never one of the "never set"
//   epochs; an offset lies within 14 hours.
// - A date text that is accepted says what it was read as: its first
//   nineteen characters are the moment written back.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "VideoTimes.h"

namespace {

std::string Shown(const media::CalendarMoment& m) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", m.year, m.month, m.day, m.hour, m.minute,
                m.second);
  return text;
}

bool IsRealMoment(const media::CalendarMoment& m) {
  if (m.year < 1 || m.year > 9999 || m.month < 1 || m.month > 12 || m.day < 1 || m.day > 31) return false;
  const std::chrono::year_month_day date{std::chrono::year(m.year), std::chrono::month(static_cast<unsigned>(m.month)),
                                         std::chrono::day(static_cast<unsigned>(m.day))};
  return date.ok() && m.hour >= 0 && m.hour <= 23 && m.minute >= 0 && m.minute <= 59 && m.second >= 0 &&
         m.second <= 59;
}

// Seconds since 1970-01-01 UTC, by the standard library's calendar.
std::int64_t UnixSeconds(const media::CalendarMoment& m) {
  const std::chrono::sys_days day{std::chrono::year_month_day{
      std::chrono::year(m.year), std::chrono::month(static_cast<unsigned>(m.month)),
      std::chrono::day(static_cast<unsigned>(m.day))}};
  return static_cast<std::int64_t>(day.time_since_epoch().count()) * 86400 + m.hour * 3600 + m.minute * 60 + m.second;
}

void CheckTimes(const media::VideoTimes& times, std::string_view input) {
  if (times.utc) {
    if (!IsRealMoment(*times.utc)) fuzz::Fail("a UTC moment that is not on the calendar", {{"moment", Shown(*times.utc)}});
    const std::int64_t seconds = UnixSeconds(*times.utc);
    if (seconds == -2082844800 || seconds == 0 || seconds == 978307200) {
      fuzz::Fail("a \"never set\" epoch given as a moment", {{"moment", Shown(*times.utc)}, {"input", input}});
    }
  }
  if (times.wallClock) {
    if (!IsRealMoment(times.wallClock->moment)) {
      fuzz::Fail("a wall-clock moment that is not on the calendar", {{"moment", Shown(times.wallClock->moment)}});
    }
    const auto offset = times.wallClock->offsetMinutes;
    if (offset && (*offset < -14 * 60 || *offset > 14 * 60)) {
      fuzz::Fail("an offset beyond 14 hours", {{"offset", std::to_string(*offset)}});
    }
  }
}

struct Reading {
  std::string_view head;  // the file's first bytes; the rest up to `size` is zeros
  std::uint64_t size = 0;
  int reads = 0;
  const char* fault = nullptr;
};

media::VideoTimes ReadThrough(Reading& reading) {
  const media::ByteSource source{
      reading.size, [&reading](std::uint64_t offset, std::size_t count, std::uint8_t* into) {
        ++reading.reads;
        if (offset > reading.size || count > reading.size - offset) {
          reading.fault = "a read outside the file";
          return false;
        }
        if (count > media::kMaxReadBytes) {
          reading.fault = "a read longer than kMaxReadBytes";
          return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
          into[i] = offset + i < reading.head.size() ? static_cast<std::uint8_t>(reading.head[offset + i]) : 0;
        }
        return true;
      }};
  const media::VideoTimes times = media::ReadVideoTimes(source);
  if (reading.fault) fuzz::Fail(reading.fault, {{"input", reading.head}});
  if (reading.reads > media::kReadBudget) fuzz::Fail("more reads than the budget", {{"input", reading.head}});
  return times;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  Reading whole{input, size};
  CheckTimes(ReadThrough(whole), input);
  Reading huge{input, std::uint64_t{1} << 40};
  CheckTimes(ReadThrough(huge), input);

  if (const auto iso = media::ParseIsoDateTime(input)) {
    CheckTimes(media::VideoTimes{std::nullopt, iso}, input);
    const media::CalendarMoment& m = iso->moment;
    char written[32];
    std::snprintf(written, sizeof written, "%04d-%02d-%02d%c%02d:%02d:%02d", m.year, m.month, m.day, input[10],
                  m.hour, m.minute, m.second);
    if (input.substr(0, 19) != written) fuzz::Fail("an ISO text read as another moment", {{"text", input}, {"read", written}});
  }
  if (const auto avi = media::ParseAviDate(input)) {
    CheckTimes(media::VideoTimes{std::nullopt, media::WallClockTime{*avi, std::nullopt}}, input);
    std::string_view text = input;
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    char clock[32];
    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", avi->hour, avi->minute, avi->second);
    char written[64];
    if (text.front() >= '0' && text.front() <= '9') {
      std::snprintf(written, sizeof written, "%04d:%02d:%02d %s", avi->year, avi->month, avi->day, clock);
      if (text != written) fuzz::Fail("an AVI date read as another moment", {{"text", input}, {"read", written}});
    } else {
      // Weekday, month, day, clock, year, with runs of spaces between them.
      std::string words;
      for (const char c : text) {
        if (c != ' ' || words.empty() || words.back() != ' ') words += c;
      }
      std::snprintf(written, sizeof written, " %s %04d", clock, avi->year);
      if (words.size() < 14 || words.substr(words.size() - 14) != written) {
        fuzz::Fail("an AVI date read as another moment", {{"text", input}, {"read", written}});
      }
    }
  }
  return 0;
}
