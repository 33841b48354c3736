// velkorane-capture-time: reads the capture times of pictures and videos for
// the tool, which starts it when a settings section asks for them. It runs
// apart from the tool so that the metadata library, and whatever a hostile
// file does to it, can never end or stall a run: the tool takes the
// last-write time when this helper fails or is slow to answer.
//
// On standard input the requests, on standard output the answers, in the
// wire format of CaptureTimes.h; each text is cut to the length the format
// allows, so that a padded value still gives an answer.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureTimes.h"
#include "ExifTimes.h"
#include "Posix.h"
#include "VideoFileTimes.h"

namespace {

// Answers written together, once the first of a batch of requests is out.
constexpr int kAnswersAtOnce = 16;

// Up to this size a file is read whole into memory with one call; a larger
// one is mapped, so that only the few pages that hold its metadata are read.
constexpr std::size_t kReadWhole = 256 * 1024;

// A video by the project's reader of its container; else a picture by the
// metadata library (a file of neither kind costs the reader a few bytes).
// Both read the file's bytes in memory, so that it is opened once. Only a
// regular file is opened: the tool asks ahead about its arguments, and a
// FIFO or device among them is never to be opened.
platform::CaptureTimes TimesOfBytes(const std::uint8_t* data, std::size_t size) {
  platform::CaptureTimes times;
  times.recorded = platform::RecordedTextOf(
      media::SourceOfBytes(std::string_view(reinterpret_cast<const char*>(data), size)));
  if (times.recorded.empty()) times = platform::ExifTimesOfBytes(data, size);
  return times;
}

platform::CaptureTimes TimesOfFile(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return platform::CaptureTimes{};
  // Opened without waiting, whatever may have taken the file's place since.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return platform::CaptureTimes{};
  platform::CaptureTimes times;
  if (status.st_size > 0 && static_cast<std::size_t>(status.st_size) <= kReadWhole) {
    // What the read finds is what is read.
    static std::vector<std::uint8_t> buffer(kReadWhole);
    const ssize_t read = pread(fd, buffer.data(), static_cast<std::size_t>(status.st_size), 0);
    if (read > 0) times = TimesOfBytes(buffer.data(), static_cast<std::size_t>(read));
  } else if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    // The mapping covers the file as it is now (a page past its end could
    // not be read).
    const auto size = static_cast<std::size_t>(status.st_size);
    if (void* const mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0); mapped != MAP_FAILED) {
      times = TimesOfBytes(static_cast<const std::uint8_t*>(mapped), size);
      munmap(mapped, size);
    } else {
      // A file system that maps no files: read where the readers ask.
      times.recorded = platform::RecordedTextOfFile(fd, size);
      if (times.recorded.empty()) times = platform::ExifTimesOfFile(path);
    }
  }
  close(fd);
  return times;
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
    // The first answer of what was read goes at once (the tool may be
    // waiting for it), the others a few at a time (it asked them ahead).
    std::string answers;
    int held = 0;
    bool first = true;
    while (const std::size_t length = platform::CaptureRequestLength(pending)) {
      const auto request = platform::ParseCaptureRequest(std::string_view(pending).substr(0, length));
      pending.erase(0, length);
      // Out of step with the tool: it starts a fresh helper.
      if (!request) return 1;
      answers += platform::CaptureAnswer(request->number, TimesOfFile(request->path));
      if (first || ++held == kAnswersAtOnce) {
        if (!platform::posix::WriteAll(STDOUT_FILENO, answers.data(), answers.size())) return 0;
        answers.clear();
        held = 0;
        first = false;
      }
    }
    if (!answers.empty() && !platform::posix::WriteAll(STDOUT_FILENO, answers.data(), answers.size())) return 0;
  }
}
