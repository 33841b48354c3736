// velkorane-capture-time: reads the capture times of pictures and videos for
// the tool, which starts it when a settings section asks for them. It runs
// apart from the tool so that the metadata library, and whatever a hostile
// file does to it, can never end or stall a run: the tool takes the
// last-write time when this helper fails or is slow to answer.
//
// On standard input the requests, on standard output the answers, in the
// wire format of CaptureTimes.h; each text is cut to the length the format
// allows, so that a padded value still gives an answer.
#include <unistd.h>

#include <cerrno>
#include <string>

#include "CaptureTimes.h"
#include "ExifTimes.h"
#include "Posix.h"
#include "VideoFileTimes.h"

namespace {

// A video by the project's reader of its container; else a picture by the
// metadata library (a file of neither kind costs the reader a few bytes).
platform::CaptureTimes TimesOfFile(const std::string& path) {
  platform::CaptureTimes times;
  times.recorded = platform::RecordedTextOfFile(path);
  if (!times.recorded.empty()) return times;
  return platform::ExifTimesOfFile(path);
}

}  // namespace

int main() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return 0;
    pending.append(buffer, static_cast<std::size_t>(n));
    while (const std::size_t length = platform::CaptureRequestLength(pending)) {
      const auto request = platform::ParseCaptureRequest(std::string_view(pending).substr(0, length));
      pending.erase(0, length);
      // Out of step with the tool: it starts a fresh helper.
      if (!request) return 1;
      const std::string answer = platform::CaptureAnswer(request->number, TimesOfFile(request->path));
      if (!platform::posix::WriteAll(STDOUT_FILENO, answer.data(), answer.size())) return 0;
    }
  }
}
