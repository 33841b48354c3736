// The system services on Linux/POSIX. Windows error codes are reported, so
// that both builds show the same messages for the same failures.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <linux/fs.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <ctime>

#include "TextProfile.h"
#include "platform.h"

namespace platform {

namespace {

// The parts of the user's locale are taken from the environment once each,
// and only when needed: the character set for stepping texts, the time names
// only for a pattern that prints them.
void TakeUserCharacterSet() {
  static const bool taken = (std::setlocale(LC_CTYPE, ""), true);
  (void)taken;
}

void TakeUserTimeNames() {
  static const bool taken = (std::setlocale(LC_TIME, ""), true);
  (void)taken;
}

std::string Codeset() {
  TakeUserCharacterSet();
  return nl_langinfo(CODESET);
}

// Up to and including the last "/"; empty when there is none.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* FolderOrCurrent(const std::string& folder) { return folder.empty() ? "." : folder.c_str(); }

// A C string ends at its first zero byte: a path holding one would name
// another file than the one the program means.
bool HasZeroByte(const std::string& text) { return text.find('\0') != std::string::npos; }

// The Windows code of a failure, where nothing tells a source from a target.
int CodeOf(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EBUSY:
    case ETXTBSY: return 5;
    case EXDEV: return 17;
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR: return 183;
    case EINVAL: return 87;
    case ENOSPC:
    case EDQUOT: return 112;
    case ENAMETOOLONG: return 206;
    default: return 1117;
  }
}

// The current folder, taken once: nothing in a run changes it.
const std::string& CurrentFolder() {
  static const std::string folder = [] {
    std::string path(256, '\0');
    while (getcwd(path.data(), path.size()) == nullptr) {
      if (errno != ERANGE) return std::string();
      path.resize(path.size() * 2);
    }
    path.resize(std::strlen(path.c_str()));
    return path;
  }();
  return folder;
}

// A path that the system takes: a full path longer than its limit is handed
// over relative to the current folder, where it began (the full path is the
// current folder and the argument).
std::string Reachable(const std::string& path) {
  if (path.size() < PATH_MAX) return path;
  const std::string& folder = CurrentFolder();
  if (folder == "/") return path.substr(1);
  if (!folder.empty() && path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
      path[folder.size()] == '/') {
    return path.substr(folder.size() + 1);
  }
  return path;
}

// How the Windows build would report the failure behind `error`. ENOENT
// means the source is gone, or else a folder of the target is missing.
int SystemErrorCode(int error, bool copying, const std::string& source) {
  struct stat st;
  if (error == ENOENT) return lstat(Reachable(source).c_str(), &st) != 0 ? 2 : 3;
  const int code = CodeOf(error);
  return code == 183 && copying ? 80 : code;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;  // no progress and no error: not to be mistaken for success
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool WriteAllAt(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

void SyncFolder(const std::string& folder) {
  const int fd = open(FolderOrCurrent(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Gives `from` the name `to` unless something stands there already: an
// atomic rename that refuses an existing target, or, where the file system
// lacks it, a hard link and the removal of the old name. 0 or errno.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) return errno;
  if (unlink(from.c_str()) != 0) {
    const int error = errno;
    unlink(to.c_str());
    return error;
  }
  return 0;
}

// A new, empty file beside `target`, named after it and this process so that
// a user who finds one left by a killed run sees what it is:
// ".report_20040619.txt.4242-0.tmp". -1 on failure with errno set.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  static unsigned counter = 0;
  std::string name = FileNameOf(target);
  if (name.size() > 200) name = "Velkorith";  // the whole name must stay within 255 bytes
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = FolderOf(target) + "." + name + "." + std::to_string(getpid()) + "-" +
                std::to_string(counter++) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// ---- the copy ----

bool IsNoKernelCopy(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP || error == EBADF;
}

// Moves the bytes of `source` into the empty `target`, both at offset 0:
// a clone that shares the data where the file system can, else the kernel's
// copy, else a loop of reads and writes. 0 or errno.
int CopyData(int source, int target, const struct stat& st) {
  if (ioctl(target, FICLONE, source) == 0) return 0;
  // A file that reports no size (some system files do) may still hold bytes:
  // only reading tells.
  bool kernelCopy = st.st_size > 0;
  while (kernelCopy) {
    const ssize_t n = copy_file_range(source, nullptr, target, nullptr, std::size_t{1} << 30, 0);
    if (n > 0) continue;
    if (n == 0) return 0;
    if (errno == EINTR) continue;
    if (!IsNoKernelCopy(errno) || lseek(target, 0, SEEK_CUR) != 0) return errno;
    kernelCopy = false;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(source, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    if (!WriteAll(target, buffer, static_cast<std::size_t>(n))) return errno;
  }
}

// The data, the source's permission bits and times, all on disk. 0 or errno.
int FillCopy(int source, int target, const struct stat& st) {
  if (const int error = CopyData(source, target, st)) return error;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (fchmod(target, st.st_mode & 0777) != 0) return errno;
  if (futimens(target, times) != 0) return errno;
  if (fsync(target) != 0) return errno;
  return 0;
}

// The file system or the system offers no unnamed files: take a named one.
constexpr int kNoUnnamedFile = -1;

// Links the finished unnamed file `fd` in as `to`; a taken name is refused.
int LinkUnnamed(int fd, const std::string& to) {
  if (linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
  // Without the privilege for that, the kernel answers ENOENT; the link of
  // the descriptor's name under /proc needs none.
  if (errno != ENOENT && errno != EPERM) return errno;
  const std::string byName = "/proc/self/fd/" + std::to_string(fd);
  if (linkat(AT_FDCWD, byName.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error == ENOENT && access("/proc/self/fd", F_OK) != 0) return kNoUnnamedFile;
  return error;
}

// The copy is written as a file without a name and linked in under its dated
// name only when complete, so that a run killed half-way leaves nothing.
int CopyUnnamed(int source, const struct stat& st, const std::string& to) {
  const std::string folder = FolderOf(to);
  const int fd = open(FolderOrCurrent(folder), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? kNoUnnamedFile : errno;
  int error = FillCopy(source, fd, st);
  if (error == 0) error = LinkUnnamed(fd, to);
  close(fd);
  if (error == 0) SyncFolder(folder);
  return error;
}

// Where unnamed files are not to be had: a named temporary file beside the
// target, renamed to it when complete and removed on every failure.
int CopyNamed(int source, const struct stat& st, const std::string& to) {
  std::string temporary;
  const int fd = CreateTemporaryBeside(to, temporary);
  if (fd < 0) return errno;
  int error = FillCopy(source, fd, st);
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0) error = RenameNoReplace(temporary, to);
  if (error != 0) {
    unlink(temporary.c_str());
    return error;
  }
  SyncFolder(FolderOf(to));
  return 0;
}

// ---- the settings file ----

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
    target = link.starts_with("/") ? link : FolderOf(target) + link;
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

// The settings file, read whole when opened and kept in memory. Every write
// rewrites it through a temporary file renamed into place, so that it is
// never seen half-written; a settings file that is a link is read and
// rewritten where the link points, and the link stays.
class PosixProfile : public TextProfile {
 public:
  // nullptr with `errorCode` set when the file exists and cannot be read.
  // Reading follows any links by itself; where they lead is worked out only
  // when the file is written.
  static std::unique_ptr<PosixProfile> Open(const std::string& path, int& errorCode) {
    if (HasZeroByte(path)) {
      errorCode = 87;
      return nullptr;
    }
    auto profile = std::unique_ptr<PosixProfile>(new PosixProfile(Reachable(path)));
    // Non-blocking, so that a FIFO under the name cannot stop the run.
    const int fd = open(profile->path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      if (errno == ENOENT) return profile;  // a first run (or a link to a file not made yet)
      errorCode = CodeOf(errno);
      return nullptr;
    }
    std::string bytes;
    bool read = fstat(fd, &profile->st_) == 0;
    if (read && !S_ISREG(profile->st_.st_mode)) {
      errno = EACCES;
      read = false;
    }
    read = read && ReadAll(fd, profile->st_.st_size, bytes);
    const int error = errno;
    close(fd);
    if (!read) {
      errorCode = CodeOf(error);
      return nullptr;
    }
    profile->exists_ = true;
    profile->Reset(std::move(bytes), SystemCodePage());
    return profile;
  }

 private:
  explicit PosixProfile(std::string path) : TextProfile(std::string(), SystemCodePage()), path_(std::move(path)) {}

  // A file without any write bit is read-only even to the superuser, as the
  // read-only attribute is on Windows.
  bool Store(const std::string& bytes) override {
    if (target_.empty() && !LinkTarget(path_, target_)) return false;
    if (exists_ && (access(target_.c_str(), W_OK) != 0 || (st_.st_mode & 0222) == 0)) return false;
    std::string temporary;
    const int fd = CreateTemporaryBeside(target_, temporary);
    if (fd < 0) {
      // The folder refuses a new file while the file itself may be written:
      // write it in place rather than refuse.
      return exists_ && (errno == EACCES || errno == EPERM) && StoreInPlace(bytes);
    }
    mode_t mode = st_.st_mode & 07777;
    if (!exists_) {
      const mode_t mask = umask(0);
      umask(mask);
      mode = 0666 & ~mask;
    }
    bool written = WriteAll(fd, bytes.data(), bytes.size());
    if (written && exists_) KeepOwner(fd);
    written = written && fchmod(fd, mode) == 0;
    written = written && fsync(fd) == 0;
    written = (close(fd) == 0) && written;
    written = written && rename(temporary.c_str(), target_.c_str()) == 0;
    if (!written) {
      unlink(temporary.c_str());
      return false;
    }
    SyncFolder(FolderOf(target_));
    if (!exists_) {
      exists_ = true;
      st_.st_mode = S_IFREG | mode;
      st_.st_uid = geteuid();
      st_.st_gid = getegid();
    }
    return true;
  }

  // The rewritten file keeps its owner and group where the process may give
  // them (root rewriting a user's file must not take it from the user).
  void KeepOwner(int fd) const {
    if (st_.st_uid == geteuid() && st_.st_gid == getegid()) return;
    if (fchown(fd, st_.st_uid, st_.st_gid) != 0) (void)fchown(fd, static_cast<uid_t>(-1), st_.st_gid);
  }

  // New bytes over the old, then the rest cut off and all synced. Unlike the
  // rename, a crash in the middle can leave a mix of old and new bytes; it is
  // taken only where the folder leaves no other way.
  bool StoreInPlace(const std::string& bytes) {
    const int fd = open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st;
    bool written = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                   WriteAllAt(fd, bytes.data(), bytes.size(), 0) &&
                   ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
    written = (close(fd) == 0) && written;
    return written;
  }

  std::string path_;    // as named beside the executable
  std::string target_;  // where the bytes lie: the end of any chain of links, once written
  bool exists_ = false;
  struct stat st_ {};
};

// ---- the capture times of pictures ----

#ifndef VELKORANE_HELPER_FOLDER
#define VELKORANE_HELPER_FOLDER "../libexec/velkorane"
#endif

extern "C" char** environ;

// The helper program that reads pictures' metadata (velkorane-capture-time),
// started at the first picture of a run and kept for the rest of it. It runs
// apart from the tool: whatever the metadata library does with a hostile
// file, the run goes on, and a helper that fails, is missing or takes too
// long makes the file's capture time unknown (its last-write time is taken).
class CaptureTimeReader {
 public:
  CaptureTimeReader() = default;
  CaptureTimeReader(const CaptureTimeReader&) = delete;
  CaptureTimeReader& operator=(const CaptureTimeReader&) = delete;
  ~CaptureTimeReader() { Stop(); }

  CaptureTimes Read(const std::string& path) {
    if (given_up_ || HasZeroByte(path)) return {};
    if (pid_ < 0 && !Start()) {
      given_up_ = true;
      return {};
    }
    std::string answer;
    if (!Send(path + '\0') || !Receive(answer)) {
      Stop();
      // One more start for the next file; a helper that fails twice is not
      // asked again in this run.
      if (++failures_ >= 2) given_up_ = true;
      return {};
    }
    const std::size_t first = answer.find('\0');
    return {answer.substr(0, first), answer.substr(first + 1, answer.size() - first - 2)};
  }

 private:
  // Beside the executable (a build, or a copy kept together), else where the
  // installation puts it relative to the executable's folder.
  static std::string HelperPath() {
    int ignored = 0;
    const std::string folder = FolderOf(ExecutablePath(ignored));
    for (const std::string& candidate :
         {folder + "velkorane-capture-time", folder + VELKORANE_HELPER_FOLDER "/velkorane-capture-time"}) {
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
  }

  bool Start() {
    const std::string helper = HelperPath();
    if (helper.empty()) return false;
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
    // The helper's own words never reach the tool's standard error, where the
    // error box goes.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>(helper.c_str()), nullptr};
    pid_t pid = -1;
    const int error = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, environ);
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

  void Stop() {
    if (socket_ >= 0) close(socket_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    socket_ = -1;
    pid_ = -1;
  }

  bool Send(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(socket_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Two texts, each ended by a zero byte, within the time a picture may take.
  bool Receive(std::string& answer) {
    constexpr int kMillisecondsPerFile = 5000;
    char buffer[512];
    int zeros = 0;
    while (zeros < 2) {
      pollfd ready{socket_, POLLIN, 0};
      const int polled = poll(&ready, 1, kMillisecondsPerFile);
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return false;
      const ssize_t n = recv(socket_, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      for (ssize_t i = 0; i < n; ++i) zeros += buffer[i] == '\0';
      answer.append(buffer, static_cast<std::size_t>(n));
      if (answer.size() > 1 << 16) return false;  // no capture time is this long
    }
    return zeros == 2 && answer.back() == '\0';
  }

  pid_t pid_ = -1;
  int socket_ = -1;
  int failures_ = 0;
  bool given_up_ = false;
};

}  // namespace

CaptureTimes ReadCaptureTimes(const std::string& path) {
  static CaptureTimeReader reader;
  return reader.Read(Reachable(path));
}

const textutil::CodePage& SystemCodePage() {
  static const textutil::CodePage codePage = [] {
    const std::string codeset = Codeset();
    if (codeset == "UTF-8") return textutil::CodePage::Utf8();
    if (codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932" ||
        codeset == "WINDOWS-31J") {
      return textutil::CodePage::Cp932();
    }
    return textutil::CodePage::SingleByte();
  }();
  return codePage;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string ExecutablePath(int& errorCode) {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) {
      errorCode = CodeOf(errno);
      return std::string();
    }
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

const PathStyle& SystemPathStyle() {
  static const PathStyle style{"/", '/', "", true};
  return style;
}

std::string LowerCase(std::string text) {
  const auto& cp = SystemCodePage();
  for (std::size_t pos = 0; pos < text.size(); pos += textutil::CharLength(cp, text, pos)) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (cp.kind == textutil::CodePage::Kind::SingleByte || byte < 0x80) {
      text[pos] = static_cast<char>(std::tolower(byte));
    }
  }
  return text;
}

// The linker puts the executable's ELF header at the start of its loaded
// image, and names it; so the image base is known without asking the loader,
// in a static executable too.
extern "C" const char __ehdr_start;

std::uint32_t ImageOffset(const void* codeAddress) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(codeAddress) -
                                    reinterpret_cast<std::uintptr_t>(&__ehdr_start));
}

// Texts of a UTF-8 or unconvertible locale pass as they are: on such a system
// file names are most likely UTF-8 already.
std::string SystemTextToUtf8(const std::string& text) {
  const std::string codeset = Codeset();
  if (codeset == "UTF-8" || text.empty()) return text;
  iconv_t converter = iconv_open("UTF-8", codeset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return text;
  std::string out(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* outPos = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(converter, &in, &inLeft, &outPos, &outLeft);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) return text;
  out.resize(out.size() - outLeft);
  return out;
}

void ShowErrorBox(const std::string& titleUtf8, const std::string& textUtf8) {
  std::string shown = titleUtf8 + "\n";
  for (std::size_t pos = 0; pos < textUtf8.size(); ++pos) {
    if (textUtf8.compare(pos, 2, "\r\n") == 0) {
      shown += '\n';
      ++pos;
    } else {
      shown += textUtf8[pos];
    }
  }
  WriteAll(STDERR_FILENO, shown.data(), shown.size());
}

const LocaleTexts& UserLocale() {
  static const LocaleTexts locale = [] {
    TakeUserTimeNames();
    LocaleTexts texts;
    for (int i = 0; i < 12; ++i) {
      texts.shortMonthNames[i] = nl_langinfo(static_cast<nl_item>(ABMON_1 + i));
      texts.longMonthNames[i] = nl_langinfo(static_cast<nl_item>(MON_1 + i));
    }
    for (int i = 0; i < 7; ++i) {
      texts.shortDayNames[i] = nl_langinfo(static_cast<nl_item>(ABDAY_1 + i));
      texts.longDayNames[i] = nl_langinfo(static_cast<nl_item>(DAY_1 + i));
    }
    texts.amText = nl_langinfo(AM_STR);
    texts.pmText = nl_langinfo(PM_STR);
    texts.dateSeparator = "/";
    texts.timeSeparator = ":";
    texts.shortDateFormat = "yyyy/mm/dd";
    texts.longDateFormat = "dddd, d mmmm yyyy";
    texts.shortTimeFormat = "hh:nn";
    texts.longTimeFormat = "hh:nn:ss";
    return texts;
  }();
  return locale;
}

std::string FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  const std::string& folder = CurrentFolder();
  if (folder.empty()) return path;  // the system cannot say: the path stays relative to it
  return folder + (folder.size() > 1 ? "/" : "") + path;
}

Entry FindEntry(const std::string& path) {
  Entry entry;
  struct stat st;
  if (HasZeroByte(path)) return entry;
  if (stat(Reachable(path).c_str(), &st) != 0) {
    if (errno == ENAMETOOLONG) entry.errorCode = 206;
    return entry;
  }
  entry.kind = S_ISDIR(st.st_mode)   ? EntryKind::Folder
               : S_ISREG(st.st_mode) ? EntryKind::File
                                     : EntryKind::Other;
  if (entry.kind != EntryKind::File) return entry;
  // localtime applies the zone's rules of that moment, summer time included.
  std::tm local{};
  const std::time_t seconds = st.st_mtim.tv_sec;
  if (localtime_r(&seconds, &local) != nullptr) {
    entry.hasTime = true;
    entry.lastWrite = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
  }
  return entry;
}

EntryKind StandingEntry(const std::string& path) {
  if (HasZeroByte(path)) return EntryKind::None;
  const std::string reachable = Reachable(path);
  struct stat st;
  if (lstat(reachable.c_str(), &st) != 0) return EntryKind::None;
  if (S_ISLNK(st.st_mode) && stat(reachable.c_str(), &st) != 0) return EntryKind::Other;
  return S_ISDIR(st.st_mode) ? EntryKind::Folder : S_ISREG(st.st_mode) ? EntryKind::File : EntryKind::Other;
}

void CreateFolder(const std::string& path) {
  if (!HasZeroByte(path)) mkdir(Reachable(path).c_str(), 0777);
}

// The trees of installed programs are read-only by the file system's own rules
// (/usr holds shareable, read-only data; /opt a package's static files): no
// program writes there at run time, root included, whose access() says yes
// to every folder. Otherwise a root run of an installed tool would leave a
// settings file in /usr/bin that every other user then finds and cannot write.
bool MayCreateIn(const std::string& folder) {
  for (const char* tree : {"/usr/", "/opt/", "/bin/", "/sbin/", "/lib/", "/lib64/"}) {
    if (folder.starts_with(tree)) return false;
  }
  return !HasZeroByte(folder) && access(FolderOrCurrent(Reachable(folder)), W_OK | X_OK) == 0;
}

std::string UserSettingsFolder() {
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
    base = std::string(home) + "/.config";
  } else {
    return std::string();
  }
  const std::string folder = base + "/velkorane/";
  // Made as the base directory rules of the desktop say: the user's alone.
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    mkdir(folder.substr(0, slash).c_str(), 0700);
  }
  return folder;
}

int MoveFileNoReplace(const std::string& from, const std::string& to) {
  if (HasZeroByte(from) || HasZeroByte(to)) return 87;
  const int error = RenameNoReplace(Reachable(from), Reachable(to));
  return error == 0 ? 0 : SystemErrorCode(error, false, from);
}

int CopyFileNoReplace(const std::string& from, const std::string& to) {
  if (HasZeroByte(from) || HasZeroByte(to)) return 87;
  // Non-blocking, so that a FIFO put in the file's place cannot stop the run;
  // what was opened must still be a file.
  const int source = open(Reachable(from).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (source < 0) return SystemErrorCode(errno, true, from);
  struct stat st;
  int error = fstat(source, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EACCES;
  const std::string target = Reachable(to);
  if (error == 0) error = CopyUnnamed(source, st, target);
  if (error == kNoUnnamedFile) {
    error = lseek(source, 0, SEEK_SET) == 0 ? CopyNamed(source, st, target) : errno;
  }
  close(source);
  return error == 0 ? 0 : SystemErrorCode(error, true, from);
}

std::unique_ptr<Profile> OpenProfile(const std::string& path, int& errorCode) {
  return PosixProfile::Open(path, errorCode);
}

}  // namespace platform
