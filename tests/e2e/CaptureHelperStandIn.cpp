// A stand-in for the capture-time helper in the cases of its faults: it
// speaks the helper's wire format and misbehaves as its first argument says.
// It logs every start ("s") and every request ("r") to the file its second
// argument names, so that a case can tell how often the tool started it. A
// file's capture time is its own first line; a file whose first line is
// "oversize" is answered with a text of 100,000 bytes.
//
//   answer              answers every request
//   fail-first          ends without an answer at the run's first request
//   fail-always         ends without an answer at every request
//   byte-a-second       sends every answer one byte a second
//   unasked-first       sends an answer to a request never made before each answer
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "CaptureTimes.h"

namespace {

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Log(const std::string& path, char what) {
  std::ofstream(path, std::ios::binary | std::ios::app) << what;
}

bool WriteAll(const std::string& bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string mode = argv[1];
  const std::string log = argv[2];
  Log(log, 's');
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
      if (!request) return 3;
      int requestsBefore = 0;
      for (const char c : Contents(log)) requestsBefore += c == 'r';
      Log(log, 'r');

      std::string taken = Contents(request->path);
      taken = taken.substr(0, taken.find('\n'));
      const std::string answer = platform::CaptureAnswer(request->number, {taken, "", "", ""});
      if (mode == "fail-always" || (mode == "fail-first" && requestsBefore == 0)) return 1;
      if (taken == "oversize") {
        const std::string text(100000, '7');
        if (!WriteAll(std::to_string(request->number) + '\0' + text + std::string("\0\0\0\0", 4))) return 0;
        continue;
      }
      if (mode == "unasked-first") {
        if (!WriteAll(platform::CaptureAnswer(request->number + 1000000, {"1999:01:01 00:00:00", "", "", ""}))) {
          return 0;
        }
      }
      if (mode == "byte-a-second") {
        for (const char c : answer) {
          if (!WriteAll(std::string(1, c))) return 0;
          std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        continue;
      }
      if (!WriteAll(answer)) return 0;
    }
  }
}
