// The settings file on Linux: the settings engine (SettingsEngine.h) over the
// file read whole under a lock. The lock is an flock on the file itself, taken
// before it is read and held until its rewrite is in place, so that two runs
// at once never lose a write-back; a file that is not there yet is locked by
// its folder instead. A file system that keeps no locks (some network shares)
// is read and written without one. The rewrite goes through a temporary file
// renamed into place, so that the file is never seen half-written; it is made
// at the first write-back, which is where a file that may not be written is
// refused. A settings file that is a link is read and rewritten where the link
// points, and the link stays; one with several names (a hard link) is
// rewritten in place, so that all of its names keep sharing it.
#include "Profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <cstdlib>

#include "Posix.h"
#include "Process.h"
#include "SettingsEngine.h"
#include "TemporaryName.h"

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// How long another run of the tool is waited for; it holds the lock for one
// argument's reading and rewrite, milliseconds.
constexpr auto kLockPatience = std::chrono::seconds(5);

// A temporary settings file younger than this is never taken for a leftover:
// a rewrite takes milliseconds, and on a network share the process that names
// it may run on another machine.
constexpr std::time_t kLeftoverAge = 60;

// ---- the texts ----

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The code point of the UTF-8 character at `pos` and its length; length 0
// where none begins.
std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(text[pos]);
  const std::size_t length = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (length == 0 || pos + length > text.size()) return 0;
  c = length == 1 ? b0 : (b0 & (0x7F >> length));
  for (std::size_t k = 1; k < length; ++k) {
    const auto b = static_cast<unsigned char>(text[pos + k]);
    if (!IsContinuation(b)) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  return c > 0x10FFFF ? 0 : length;
}


// The ANSI code page of Linux is the locale's, the core's own: nothing is
// converted. Names are folded by the C library's wide case mapping in the
// locale, character by character; a byte that begins no character stays.
class LinuxCodePage final : public SettingsCodePage {
 public:
  const textutil::CodePage& Ansi() const override { return SystemCodePage(); }
  std::string FromAnsi(std::string_view ansi) const override { return std::string(ansi); }
  std::string ToAnsi(std::string_view text, bool&) const override { return std::string(text); }

  std::string FoldedName(std::string_view name, bool utf8) const override {
    const textutil::CodePage& cp = SystemCodePage();  // the locale is taken before its case mapping
    if (IsAscii(name)) return textutil::FoldAsciiCase(cp, name);
    std::string folded;
    if (utf8 || cp.kind == textutil::CodePage::Kind::Utf8) {
      for (std::size_t pos = 0; pos < name.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(name, pos, c);
        if (length == 0) {
          folded += name[pos++];
          continue;
        }
        textutil::AppendUtf8(folded, static_cast<char32_t>(std::towlower(static_cast<wint_t>(c))));
        pos += length;
      }
      return folded;
    }
    std::mbstate_t in{}, out{};
    for (std::size_t pos = 0; pos < name.size();) {
      wchar_t c = 0;
      const std::size_t length = std::mbrtowc(&c, name.data() + pos, name.size() - pos, &in);
      if (length == 0 || length > name.size() - pos) {
        in = std::mbstate_t{};
        folded += name[pos++];
        continue;
      }
      char bytes[MB_LEN_MAX];
      const std::size_t written = std::wcrtomb(bytes, static_cast<wchar_t>(std::towlower(c)), &out);
      if (written == static_cast<std::size_t>(-1)) {
        out = std::mbstate_t{};
        folded.append(name.substr(pos, length));
      } else {
        folded.append(bytes, written);
      }
      pos += length;
    }
    return folded;
  }
};

// ---- the file ----

// The end of the chain of symbolic links that begins at `path` (`path`
// itself when it is no link); the last name need not exist. false after too
// many links.
bool LinkTarget(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n < 0) return true;  // gone in between: the name itself is the file
    link.resize(static_cast<std::size_t>(n));
    target = link.starts_with("/") ? link : posix::FolderOf(target) + link;
  }
  errno = ELOOP;
  return false;
}

// The whole file, in one read where it has not grown since `size` was taken:
// a read that returns less than it was asked for has reached the end.
bool ReadAll(int fd, off_t size, std::string& bytes) {
  std::size_t ask = static_cast<std::size_t>(size) + 1;
  for (;;) {
    const std::size_t have = bytes.size();
    bytes.resize(have + ask);
    const ssize_t n = read(fd, bytes.data() + have, ask);
    if (n < 0 && errno == EINTR) {
      bytes.resize(have);
      continue;
    }
    if (n < 0) return false;
    bytes.resize(have + static_cast<std::size_t>(n));
    if (static_cast<std::size_t>(n) < ask) return true;
    ask = std::size_t{1} << 16;
  }
}

enum class Locked { Yes, NotKept, TimedOut };

// An exclusive flock on `fd`, waited for until `deadline`. A file system that
// refuses locks altogether keeps none (NotKept).
Locked Lock(int fd, Clock::time_point deadline) {
  for (long pause = 1;; pause = std::min(pause * 2, 32L)) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return Locked::Yes;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return Locked::NotKept;
    if (Clock::now() >= deadline) return Locked::TimedOut;
    const struct timespec step = {0, pause * 1000000L};
    nanosleep(&step, nullptr);
  }
}

// The first bytes of a small file of /proc, or nothing.
std::optional<std::string> SmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes(4096, '\0');
  const ssize_t n = read(fd, bytes.data(), bytes.size());
  close(fd);
  if (n <= 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(n));
  return bytes;
}

// When process `pid` started, by the system's clock, or nothing when it
// cannot be told: its start in clock ticks after the boot (the 22nd field of
// its stat, counted after the name in parentheses) and the boot's time.
std::optional<std::time_t> ProcessStart(unsigned long pid) {
  const std::optional<std::string> stat = SmallFile("/proc/" + std::to_string(pid) + "/stat");
  const std::optional<std::string> system = SmallFile("/proc/stat");
  if (!stat || !system) return std::nullopt;
  std::size_t pos = stat->rfind(')');
  if (pos == std::string::npos) return std::nullopt;
  for (int field = 2; field < 22 && pos != std::string::npos; ++field) pos = stat->find(' ', pos + 1);
  const std::size_t boot = system->find("\nbtime ");
  const long perSecond = sysconf(_SC_CLK_TCK);
  if (pos == std::string::npos || boot == std::string::npos || perSecond <= 0) return std::nullopt;
  const unsigned long long ticks = std::strtoull(stat->c_str() + pos + 1, nullptr, 10);
  const long long bootTime = std::strtoll(system->c_str() + boot + 7, nullptr, 10);
  return static_cast<std::time_t>(bootTime + static_cast<long long>(ticks / static_cast<unsigned long long>(perSecond)));
}

// Whether process `pid` may be the one that last wrote a file at `written`:
// it runs, and it did not start later (a process id is given out again).
bool MayHaveWritten(unsigned long pid, std::time_t written) {
  if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return false;
  if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  const std::optional<std::time_t> started = ProcessStart(pid);
  return !started || *started <= written;
}

// The temporary settings files beside `target` that killed runs left: those
// of a process that is gone, or whose number another process has taken since.
void RemoveLeftovers(const std::string& target) {
  const std::string name = posix::FileNameOf(target);
  // A name that gave way to "Velkorith" could be any long file's.
  if (KeptTemporaryName(name, name.size()) != name) return;
  DIR* folder = opendir(posix::FolderOrCurrent(posix::FolderOf(target)));
  if (!folder) return;
  const std::time_t now = std::time(nullptr);
  while (const dirent* entry = readdir(folder)) {
    const std::optional<unsigned long> pid = ProcessOfTemporaryName(entry->d_name, name);
    struct stat st;
    if (!pid || fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
        now - st.st_mtime < kLeftoverAge || MayHaveWritten(*pid, st.st_mtime)) {
      continue;
    }
    unlinkat(dirfd(folder), entry->d_name, 0);
  }
  closedir(folder);
}

class LinuxSettingsDisk final : public SettingsDisk {
 public:
  explicit LinuxSettingsDisk(std::string path) : path_(std::move(path)) {}

  ~LinuxSettingsDisk() override {
    if (temporary_ >= 0) {
      close(temporary_);
      unlink(temporaryName_.c_str());
    }
    if (inPlace_ >= 0) close(inPlace_);
    if (file_ >= 0) close(file_);  // the lock goes with it
    if (folder_ >= 0) close(folder_);
  }

  // Locks the file and reads it whole; `bytes` stays empty for a file that is
  // not there. Reading follows any links by itself; where they lead is worked
  // out only for a file that is not there yet, or when it is written.
  SystemError Open(std::optional<std::string>& bytes) {
    const Clock::time_point deadline = Clock::now() + kLockPatience;
    for (bool again = false;; again = true) {
      if (again && Clock::now() >= deadline) return SystemError::LockViolation;
      // Non-blocking, so that a FIFO under the name cannot stop the run.
      const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
      if (fd < 0) {
        if (errno != ENOENT) return posix::ErrorOfErrno(errno);
        // A first run (or a link to a file not made yet): the folder where
        // the file will be made is locked, and the name looked at again.
        if (folder_ >= 0) return SystemError::None;
        if (!LinkTarget(path_, target_)) return posix::ErrorOfErrno(errno);
        folder_ = open(posix::FolderOrCurrent(posix::FolderOf(target_)), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder_ < 0) return SystemError::None;  // a folder that cannot be read is not locked
        if (Lock(folder_, deadline) == Locked::TimedOut) return SystemError::LockViolation;
        continue;
      }
      // The file is there: its own lock counts, not its folder's.
      if (folder_ >= 0) {
        close(folder_);
        folder_ = -1;
      }
      // The file's status is taken once it is locked: another run may have
      // put a new file under the name since it was opened, and the old one,
      // left without a name, is never read. (A run's rewrite either renames
      // a new file over the old or writes the old in place.)
      SystemError error = SystemError::None;
      if (Lock(fd, deadline) == Locked::TimedOut) {
        error = SystemError::LockViolation;
      } else if (fstat(fd, &st_) != 0) {
        error = posix::ErrorOfErrno(errno);
      } else if (!S_ISREG(st_.st_mode)) {
        error = SystemError::AccessDenied;
      } else if (st_.st_nlink == 0) {
        close(fd);
        continue;
      }
      if (error != SystemError::None) {
        close(fd);
        return error;
      }
      std::string read;
      if (!ReadAll(fd, st_.st_size, read)) {
        error = posix::ErrorOfErrno(errno);
        close(fd);
        return error;
      }
      file_ = fd;
      bytes = std::move(read);
      return SystemError::None;
    }
  }

  // A file without any write bit is read-only even to the superuser, as the
  // read-only attribute is on Windows.
  bool PrepareRewrite() override {
    const bool exists = file_ >= 0;
    if (target_.empty() && !LinkTarget(path_, target_)) return false;
    if (exists && (access(target_.c_str(), W_OK) != 0 || (st_.st_mode & 0222) == 0)) return false;
    RemoveLeftovers(target_);
    if (exists && st_.st_nlink > 1) return OpenInPlace();
    temporary_ = posix::CreateTemporaryBeside(target_, temporaryName_);
    if (temporary_ >= 0) return true;
    // The folder refuses a new file while the file itself may be written:
    // write it in place rather than refuse.
    return exists && (errno == EACCES || errno == EPERM) && OpenInPlace();
  }

  bool Rewrite(const std::string& bytes) override {
    if (inPlace_ >= 0) return RewriteInPlace(bytes);
    const bool exists = file_ >= 0;
    mode_t mode = st_.st_mode & 07777;
    if (!exists) {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    const int fd = temporary_;
    temporary_ = -1;
    bool written = posix::WriteAll(fd, bytes.data(), bytes.size());
    if (written && exists) KeepOwner(fd);
    written = written && fchmod(fd, mode) == 0;
    written = written && fsync(fd) == 0;
    written = (close(fd) == 0) && written;
    written = written && rename(temporaryName_.c_str(), target_.c_str()) == 0;
    if (!written) {
      unlink(temporaryName_.c_str());
      return false;
    }
    posix::SyncFolder(posix::FolderOf(target_));
    return true;
  }

 private:
  bool OpenInPlace() {
    inPlace_ = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    return inPlace_ >= 0;
  }

  // The rewritten file keeps its owner and group where the process may give
  // them (root rewriting a user's file must not take it from the user).
  void KeepOwner(int fd) const {
    if (st_.st_uid == geteuid() && st_.st_gid == getegid()) return;
    if (fchown(fd, st_.st_uid, st_.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), st_.st_gid);
  }

  // New bytes over the old, then the rest cut off and all synced. Unlike the
  // rename, a crash in the middle can leave a mix of old and new bytes; it is
  // taken only where the folder leaves no other way, or to keep a file of
  // several names one file.
  bool RewriteInPlace(const std::string& bytes) {
    const int fd = inPlace_;
    inPlace_ = -1;
    struct stat st;
    bool written = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   posix::WriteAllAt(fd, bytes.data(), bytes.size(), 0) &&
                   ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
    written = (close(fd) == 0) && written;
    return written;
  }

  std::string path_;    // as named beside the executable
  std::string target_;  // where the bytes lie: the end of any chain of links, once worked out
  int file_ = -1;       // the file as read, locked
  int folder_ = -1;     // the folder, locked while no file is there
  struct stat st_ {};
  int temporary_ = -1;  // the rewrite's temporary file, made at the first write-back
  std::string temporaryName_;
  int inPlace_ = -1;    // the file opened for writing, where it is rewritten in place
};

}  // namespace

OpenedProfile OpenSystemProfile(const std::string& path) {
  if (posix::HasZeroByte(path)) return {nullptr, SystemError::InvalidParameter};
  auto disk = std::make_unique<LinuxSettingsDisk>(posix::Reachable(path));
  std::optional<std::string> bytes;
  const SystemError error = disk->Open(bytes);
  if (error != SystemError::None) return {nullptr, error};
  static const LinuxCodePage codePage;
  return {std::make_unique<SettingsStore>(std::move(bytes), codePage, std::move(disk)), SystemError::None};
}

}  // namespace platform
