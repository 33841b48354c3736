// velkorane-capture-time: reads the capture times of pictures for the tool,
// which starts it when a settings section asks for them. It runs apart from
// the tool so that the metadata library, and whatever a hostile file does to
// it, can never end or stall a run: the tool takes the last-write time when
// this helper fails or is slow to answer.
//
// On standard input: paths, each ended by a zero byte. On standard output,
// for each: the DateTimeOriginal text, a zero byte, the DateTimeDigitized
// text, a zero byte (empty texts where there are none).
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ExifTimes.h"

namespace {

bool WriteAll(const std::string& bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = write(STDOUT_FILENO, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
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
    for (std::size_t end; (end = pending.find('\0')) != std::string::npos; pending.erase(0, end + 1)) {
      const platform::CaptureTimes times = platform::ExifTimesOfFile(pending.substr(0, end));
      // A zero byte inside a text would end it early for the reader.
      const std::string original = times.original.substr(0, times.original.find('\0'));
      const std::string digitized = times.digitized.substr(0, times.digitized.find('\0'));
      if (!WriteAll(original + '\0' + digitized + '\0')) return 0;
    }
  }
}
