// Capture times on Linux: the helper program that reads pictures' and
// videos' metadata (velkorane-capture-time), started at the first file of a
// run that asks for them and kept for the rest of it. It runs apart from the
// tool: whatever the metadata library does with a hostile file, the run goes
// on, and a helper that fails, is missing or takes too long makes that file's
// capture time unknown (its last-write time is taken). The conversation
// itself is CaptureTimeClient's; the helper is asked about the run's later
// arguments ahead, so that it reads while the tool stamps.
#include "CaptureTimes.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

#include "Files.h"
#include "Posix.h"
#include "Process.h"

// Where an installation keeps the helper: relative to the executables' folder
// (an unpacked tree, wherever it lies), and the configured folder itself,
// absolute, with the folder of the packages' prefix (which CMake sets).
#ifndef VELKORANE_HELPER_FROM_BINDIR
#define VELKORANE_HELPER_FROM_BINDIR "../libexec/velkorane"
#endif
#ifndef VELKORANE_HELPER_INSTALLED
#define VELKORANE_HELPER_INSTALLED "/usr/local/libexec/velkorane"
#endif
#ifndef VELKORANE_HELPER_PACKAGED
#define VELKORANE_HELPER_PACKAGED "/usr/libexec/velkorane"
#endif

extern "C" char** environ;

namespace platform {

namespace {

constexpr const char* kHelperName = "velkorane-capture-time";

// Owned by the running user or by root, and nobody else may change it.
bool OwnedSafely(const struct stat& status) {
  return (status.st_uid == geteuid() || status.st_uid == 0) && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The helper at `candidate`, links resolved, where it may run with the user's
// rights: an executable regular file in a folder, both owned safely, so that
// no other user can have planted or replaced it (a folder that everyone may
// write, sticky or not, never qualifies). Empty otherwise.
std::string TrustedHelper(const std::string& candidate) {
  char* resolved = realpath(candidate.c_str(), nullptr);
  if (!resolved) return std::string();
  const std::string path = resolved;
  std::free(resolved);
  struct stat file;
  struct stat folder;
  if (stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || !OwnedSafely(file) ||
      access(path.c_str(), X_OK) != 0) {
    return std::string();
  }
  if (stat(posix::FolderOf(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) || !OwnedSafely(folder)) {
    return std::string();
  }
  return path;
}

// Beside the executable itself (a build, or a copy kept together), else
// where an installation puts it: relative to the executable's folder, then
// at the configured folder (a copy kept elsewhere, ~/bin/Photos, finds the
// installed helper there). Only a helper owned safely is taken.
std::string HelperPath() {
  const std::string folder = posix::FolderOf(ExecutablePath().path);
  const std::string candidates[] = {
      folder + kHelperName,
      folder + VELKORANE_HELPER_FROM_BINDIR "/" + kHelperName,
      std::string(VELKORANE_HELPER_INSTALLED "/") + kHelperName,
      std::string(VELKORANE_HELPER_PACKAGED "/") + kHelperName,
  };
  for (const std::string& candidate : candidates) {
    if (candidate.front() != '/' && folder.empty()) continue;
    std::string trusted = TrustedHelper(candidate);
    if (!trusted.empty()) return trusted;
  }
  return std::string();
}

// Milliseconds left until `deadline`, rounded up; 0 once it has passed.
int MillisecondsUntil(CaptureChannel::Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - CaptureChannel::Clock::now()).count();
  if (left <= 0) return 0;
  return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// Waits for `events` on `fd` until `deadline`; false at the deadline or on a
// failure.
bool WaitFor(int fd, short events, CaptureChannel::Clock::time_point deadline) {
  for (;;) {
    const int wait = MillisecondsUntil(deadline);
    if (wait == 0) return false;
    pollfd ready{fd, events, 0};
    const int polled = poll(&ready, 1, wait);
    if (polled < 0 && errno == EINTR) continue;
    return polled > 0;
  }
}

// The helper on a socket that is both its standard input and output.
class HelperChannel final : public CaptureChannel {
 public:
  HelperChannel() = default;
  HelperChannel(const HelperChannel&) = delete;
  HelperChannel& operator=(const HelperChannel&) = delete;
  ~HelperChannel() override { Stop(); }

  bool Start() override {
    if (!located_) {
      helper_ = HelperPath();
      located_ = true;
    }
    if (helper_.empty()) return false;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    // The helper's own words never reach the tool's standard error, where the
    // error box goes.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>(helper_.c_str()), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, helper_.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pair[1]);
    if (error != 0) {
      close(pair[0]);
      return false;
    }
    pid_ = pid;
    socket_ = pair[0];
    return true;
  }

  void Stop() override {
    if (socket_ >= 0) close(socket_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    socket_ = -1;
    pid_ = -1;
  }

  // At the end of its requests the helper ends by itself; the run does not
  // wait for that.
  void Finish() override {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
    pid_ = -1;
  }

  bool Send(std::string_view bytes, Clock::time_point deadline) override {
    while (!bytes.empty()) {
      const ssize_t n = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!WaitFor(socket_, POLLOUT, deadline)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  bool Receive(std::string& into, Clock::time_point deadline) override {
    char buffer[4096];
    for (;;) {
      if (!WaitFor(socket_, POLLIN, deadline)) return false;
      const ssize_t n = recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
      if (n <= 0) return false;
      into.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
  }

 private:
  bool located_ = false;
  std::string helper_;
  pid_t pid_ = -1;
  int socket_ = -1;
};

// The time one file may take, its whole answer included: a picture of a few
// hundred megabytes is read in about that time.
constexpr std::chrono::milliseconds kPerFile{5000};

// The run's arguments after the one at `path`, as the core asks for them
// (full, and reachable), so that the helper reads them while the tool
// stamps. The arguments are stamped in order: each search starts after the
// last one found.
std::vector<std::string> LaterArguments(std::string_view path) {
  static const std::vector<std::string> paths = [] {
    std::vector<std::string> all;
    for (const std::string& argument : posix::StartedArguments()) {
      all.push_back(posix::Reachable(SystemFiles().FullPath(argument)));
    }
    return all;
  }();
  static std::size_t next = 0;
  for (std::size_t i = next; i < paths.size(); ++i) {
    if (paths[i] != path) continue;
    next = i + 1;
    const std::size_t end = std::min(paths.size(), next + CaptureTimeClient::kReadAhead);
    return std::vector<std::string>(paths.begin() + static_cast<std::ptrdiff_t>(next),
                                    paths.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return {};
}

}  // namespace

CaptureTimes ReadSystemCaptureTimes(const std::string& path) {
  static HelperChannel channel;
  static CaptureTimeClient client(channel, kPerFile, LaterArguments);
  return client.Read(posix::Reachable(path));
}

}  // namespace platform
