#include "VideoFileTimes.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "CaptureTimes.h"

namespace platform {

namespace {

// Local time by the zone's rules in force at that moment (summer time
// included), as the file times are shown.
std::optional<media::CalendarMoment> LocalMoment(const media::CalendarMoment& utc) {
  std::tm broken{};
  broken.tm_year = utc.year - 1900;
  broken.tm_mon = utc.month - 1;
  broken.tm_mday = utc.day;
  broken.tm_hour = utc.hour;
  broken.tm_min = utc.minute;
  broken.tm_sec = utc.second;
  const std::time_t seconds = timegm(&broken);
  std::tm local{};
  if (seconds == static_cast<std::time_t>(-1) || localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  return media::CalendarMoment{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour,        local.tm_min,     local.tm_sec};
}

bool ReadAt(int fd, std::uint64_t offset, std::size_t count, std::uint8_t* into) {
  while (count > 0) {
    const ssize_t n = pread(fd, into, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    into += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string RecordedTextOf(const media::ByteSource& source) {
  return RecordedText(media::ReadVideoTimes(source), LocalMoment);
}

std::string RecordedTextOfFile(int fd, std::uint64_t size) {
  return RecordedTextOf(media::ByteSource{size, [fd](std::uint64_t offset, std::size_t count, std::uint8_t* into) {
                                            return ReadAt(fd, offset, count, into);
                                          }});
}

}  // namespace platform
