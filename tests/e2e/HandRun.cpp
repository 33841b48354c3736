#include "HandRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string_view>

namespace e2e {

bool UnderWine() { return Runner::Get().UnderWine(); }

std::uint32_t Seed(const std::string& test) {
  std::uint32_t seed = 0;
  if (const char* given = std::getenv("VELK_CRASH_SEED")) {
    seed = static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10));
  } else {
    seed = std::random_device{}();
  }
  std::cout << "[ seed     ] " << test << ": VELK_CRASH_SEED=" << seed << std::endl;
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  return seed;
}

long long Microseconds(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    ADD_FAILURE() << "cannot list " << folder << ": " << std::strerror(errno);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(dir);
  return names;
}

std::string Listed(const std::set<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return "{" + text + "}";
}

namespace {

// Fills `buffer` from `fd` unless the file ends first; the bytes read.
std::size_t ReadFully(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

std::optional<std::string> Contents(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[1 << 14];
  for (std::size_t n; (n = ReadFully(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  ::close(fd);
  return bytes;
}

std::ostream& operator<<(std::ostream& os, const Fingerprint& f) {
  return os << f.size << " bytes, hash " << std::hex << f.hash << std::dec << ", written " << f.mtimeSeconds << "."
            << f.mtimeNanoseconds << ", mode " << std::oct << f.mode << std::dec;
}

std::optional<Fingerprint> FingerprintOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  Fingerprint f;
  f.size = st.st_size;
  f.mtimeSeconds = st.st_mtim.tv_sec;
  f.mtimeNanoseconds = st.st_mtim.tv_nsec;
  f.mode = st.st_mode & 07777;
  std::vector<std::uint64_t> words(1 << 17);
  std::uint64_t hash = 0xcbf29ce484222325ull;
  long long total = 0;
  for (;;) {
    const std::size_t n = ReadFully(fd, reinterpret_cast<char*>(words.data()), words.size() * 8);
    if (n == 0) break;
    total += static_cast<long long>(n);
    if (n % 8 != 0) std::memset(reinterpret_cast<char*>(words.data()) + n, 0, 8 - n % 8);
    for (std::size_t i = 0; i < (n + 7) / 8; ++i) {
      hash = (hash ^ words[i]) * 0x100000001b3ull;
      hash ^= hash >> 29;
    }
  }
  ::close(fd);
  f.hash = hash ^ static_cast<std::uint64_t>(total);
  if (total != f.size) f.size = -1;  // changed while read
  return f;
}

bool HoldsUnnamedFile(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (!dir) return false;
  bool holds = false;
  while (const dirent* entry = ::readdir(dir)) {
    char target[4096];
    const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string named(target, static_cast<std::size_t>(n));
    if (named.starts_with(folder + "/#") && named.ends_with(" (deleted)")) holds = true;
  }
  ::closedir(dir);
  return holds;
}

HandRun::HandRun(const Case& folder, const std::vector<std::string>& arguments, const RunOptions& options)
    : HandRun(folder.Prepare(arguments, options), options) {}

HandRun::HandRun(const Case& folder, const std::string& baseName, const std::vector<std::string>& arguments,
                 const RunOptions& options)
    : HandRun(folder.PrepareOf(baseName, arguments, options), options) {}

HandRun::HandRun(Invocation invocation, const RunOptions& options)
    : invocation_(std::move(invocation)),
      process_({invocation_.argv, invocation_.env, invocation_.cwd, Runner::Get().TimeoutOf(options)}) {}

HandRun::Outcome HandRun::OutcomeOf(const support::ProcessResult& result) const {
  Outcome outcome;
  outcome.took = Clock::now() - Started();
  outcome.killed = process_.Killed();
  outcome.exitStatus = result.exitStatus;
  // What the program showed, without the lines of Wine's own trace.
  const RunResult run = Runner::Get().Collect(invocation_, result);
  outcome.output = run.out + run.err + run.errorBox.value_or("") + run.diagnostics;
  return outcome;
}

RunResult HandRun::Finish() { return Runner::Get().Collect(invocation_, process_.Wait()); }

}  // namespace e2e
