// The system services on Linux/POSIX. Windows error codes are reported, so
// that both builds show the same messages for the same failures.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "Stamp/IniText.h"
#include "platform/platform.h"

namespace platform {

namespace {

// The locale is taken from the environment once, before the first text is
// stepped or a locale name is read.
void TakeUserLocale() {
  static const bool taken = (std::setlocale(LC_ALL, ""), true);
  (void)taken;
}

std::string Codeset() {
  TakeUserLocale();
  return nl_langinfo(CODESET);
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// How the Windows build would report the failure behind `error`. ENOENT
// means the source is gone, or else a folder of the target is missing.
int SystemErrorCode(int error, bool copying, const std::string& source) {
  struct stat st;
  switch (error) {
    case ENOENT: return lstat(source.c_str(), &st) != 0 ? 2 : 3;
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
    case EISDIR: return copying ? 80 : 183;
    case EINVAL: return 87;
    case ENOSPC:
    case EDQUOT: return 112;
    case ENAMETOOLONG: return 206;
    default: return 1117;
  }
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

void SyncFolder(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

// A new, empty file beside `target` that no dated name can be; -1 on failure
// with errno set.
int CreateTemporaryBeside(const std::string& target, std::string& temporary) {
  static unsigned counter = 0;
  const std::string folder = FolderOf(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = folder + ".Velkorith-" + std::to_string(getpid()) + "-" +
                std::to_string(counter++) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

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

std::string ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return std::string();
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

const PathStyle& SystemPathStyle() {
  static const PathStyle style{"/", '/', ""};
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

std::uint32_t ImageOffset(const void* codeAddress) {
  Dl_info info{};
  const auto address = reinterpret_cast<std::uintptr_t>(codeAddress);
  if (dladdr(codeAddress, &info) == 0 || info.dli_fbase == nullptr) {
    return static_cast<std::uint32_t>(address);
  }
  return static_cast<std::uint32_t>(address - reinterpret_cast<std::uintptr_t>(info.dli_fbase));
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
    TakeUserLocale();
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
  std::string folder(256, '\0');
  while (getcwd(folder.data(), folder.size()) == nullptr) {
    if (errno != ERANGE) return path;
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder + (folder.size() > 1 ? "/" : "") + path;
}

Entry FindEntry(const std::string& path) {
  Entry entry;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return entry;
  entry.exists = true;
  entry.isFolder = S_ISDIR(st.st_mode);
  // localtime applies the zone's rules of that moment, summer time included.
  TakeUserLocale();
  std::tm local{};
  const std::time_t seconds = st.st_mtim.tv_sec;
  if (localtime_r(&seconds, &local) != nullptr) {
    entry.hasTime = true;
    entry.lastWrite = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour,        local.tm_min,     local.tm_sec};
  }
  return entry;
}

bool EntryStands(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

void CreateFolder(const std::string& path) { mkdir(path.c_str(), 0777); }

int MoveFileNoReplace(const std::string& from, const std::string& to) {
  const int error = RenameNoReplace(from, to);
  return error == 0 ? 0 : SystemErrorCode(error, false, from);
}

int CopyFileNoReplace(const std::string& from, const std::string& to) {
  const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return SystemErrorCode(errno, true, from);
  struct stat st;
  if (fstat(source, &st) != 0) {
    const int error = errno;
    close(source);
    return SystemErrorCode(error, true, from);
  }

  // The copy is made under a temporary name and appears under its dated name
  // only when complete, with the source's time and permission bits.
  std::string temporary;
  const int target = CreateTemporaryBeside(to, temporary);
  if (target < 0) {
    const int error = errno;
    close(source);
    return SystemErrorCode(error, true, from);
  }
  int error = 0;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = read(source, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !WriteAll(target, buffer, static_cast<std::size_t>(n)))) {
      error = errno;
      break;
    }
    if (n == 0) break;
  }
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (error == 0 && fchmod(target, st.st_mode & 0777) != 0) error = errno;
  if (error == 0 && futimens(target, times) != 0) error = errno;
  if (error == 0 && fsync(target) != 0) error = errno;
  if (close(target) != 0 && error == 0) error = errno;
  close(source);
  if (error == 0) error = RenameNoReplace(temporary, to);
  if (error != 0) {
    unlink(temporary.c_str());
    return SystemErrorCode(error, true, from);
  }
  SyncFolder(FolderOf(to));
  return 0;
}

namespace {

// The settings file, read once when first needed and kept in memory; every
// write rewrites it whole through a temporary file renamed into place, so
// that it is never seen half-written.
class PosixProfile : public Profile {
 public:
  explicit PosixProfile(std::string path) : path_(std::move(path)) {}

  std::string Read(const std::string& section, const std::string& key,
                   const std::string& fallback) override {
    Load();
    return text_.Read(section, key, fallback);
  }

  bool Write(const std::string& section, const std::string& key,
             const std::string& value) override {
    Load();
    stamp::IniText changed = text_;
    changed.Write(section, key, value);
    if (!Store(changed.Bytes())) return false;
    text_ = std::move(changed);
    exists_ = true;
    return true;
  }

  void Flush() override {}

 private:
  void Load() {
    if (loaded_) return;
    loaded_ = true;
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      exists_ = true;
      mode_ = st.st_mode & 07777;
      std::string bytes;
      char buffer[1 << 14];
      for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
      }
      text_ = stamp::IniText(std::move(bytes), SystemCodePage());
    }
    close(fd);
  }

  // A file without any write bit is read-only even to the superuser, as the
  // read-only attribute is on Windows.
  bool Store(const std::string& bytes) {
    if (exists_ && (access(path_.c_str(), W_OK) != 0 || (mode_ & 0222) == 0)) return false;
    std::string temporary;
    const int fd = CreateTemporaryBeside(path_, temporary);
    if (fd < 0) return false;
    bool written = WriteAll(fd, bytes.data(), bytes.size());
    if (written && exists_) written = fchmod(fd, mode_) == 0;
    if (written && !exists_) {
      const mode_t mask = umask(0);
      umask(mask);
      written = fchmod(fd, 0666 & ~mask) == 0;
    }
    written = written && fsync(fd) == 0;
    written = (close(fd) == 0) && written;
    written = written && rename(temporary.c_str(), path_.c_str()) == 0;
    if (!written) {
      unlink(temporary.c_str());
      return false;
    }
    SyncFolder(FolderOf(path_));
    return true;
  }

  std::string path_;
  bool loaded_ = false;
  bool exists_ = false;
  mode_t mode_ = 0644;
  stamp::IniText text_{std::string(), SystemCodePage()};
};

}  // namespace

std::unique_ptr<Profile> OpenProfile(const std::string& path) {
  return std::make_unique<PosixProfile>(path);
}

}  // namespace platform
