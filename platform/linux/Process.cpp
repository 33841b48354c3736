// The process on Linux: argv as the shell split it, the executable as
// /proc/self/exe names it (and the link it was started through), the C
// library's locale for the code page.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "Process.h"

#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string_view>

#include "Posix.h"

namespace platform {

namespace {

// The character set is taken from the environment once, for stepping texts;
// the time names are taken apart, only for a pattern that prints them.
std::string Codeset() {
  static const bool taken = (std::setlocale(LC_CTYPE, ""), true);
  (void)taken;
  return nl_langinfo(CODESET);
}

}  // namespace

const textutil::CodePage& SystemCodePage() {
  static const textutil::CodePage codePage = [] {
    const std::string codeset = Codeset();
    if (codeset == "UTF-8") return textutil::CodePage::Utf8();
    if (codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932" || codeset == "WINDOWS-31J") {
      return textutil::CodePage::Cp932();
    }
    return textutil::CodePage::SingleByte();
  }();
  return codePage;
}

namespace {

// argv[0], as the program was started.
std::string& StartedName() {
  static std::string name;
  return name;
}

// The entry on PATH that a shell starts for a bare `name`: the first that
// holds it. Empty where none does.
std::string FoundOnPath(const std::string& name) {
  const char* const search = std::getenv("PATH");
  if (!search) return std::string();
  std::string_view rest(search);
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // An empty entry is the current folder.
    const std::string candidate = (entry.empty() ? std::string(".") : std::string(entry)) + "/" + name;
    struct stat status;
    if (lstat(candidate.c_str(), &status) == 0) return candidate;
    if (colon == std::string_view::npos) return std::string();
    rest.remove_prefix(colon + 1);
  }
}

// The run's arguments, as main was handed them: they last as long as the
// process.
struct StartedArgv {
  int argc = 0;
  char** argv = nullptr;
};
StartedArgv& Started() {
  static StartedArgv started;
  return started;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  if (argc > 0 && argv[0]) StartedName() = argv[0];
  Started() = {argc, argv};
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

// The full path of the link that argv[0] names, where it is a symbolic link
// to the running executable under a file name of its own; else empty. Only a
// name other than the executable's costs a look: the usual start makes no
// system call here.
std::string StartedThroughLink(const std::string& executable) {
  const std::string& name = StartedName();
  const std::string base = posix::FileNameOf(name);
  if (base.empty() || base == posix::FileNameOf(executable) || posix::HasZeroByte(name)) return std::string();
  std::string link = name.find('/') == std::string::npos ? FoundOnPath(name) : name;
  struct stat linkStatus;
  struct stat target;
  struct stat running;
  if (link.empty() || lstat(link.c_str(), &linkStatus) != 0 || !S_ISLNK(linkStatus.st_mode) ||
      stat(link.c_str(), &target) != 0 || stat("/proc/self/exe", &running) != 0 ||
      target.st_dev != running.st_dev || target.st_ino != running.st_ino) {
    return std::string();
  }
  if (link.front() != '/') {
    if (posix::CurrentFolder().empty()) return std::string();
    link = posix::CurrentFolder() + "/" + link;
  }
  return link;
}

std::vector<std::string> posix::StartedArguments() {
  const StartedArgv& started = Started();
  if (started.argc <= 1) return {};
  return std::vector<std::string>(started.argv + 1, started.argv + started.argc);
}

ExecutableLocation ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {std::string(), posix::ErrorOfErrno(errno)};
    if (static_cast<std::size_t>(n) < path.size()) {
      path.resize(static_cast<std::size_t>(n));
      return {path, SystemError::None};
    }
    path.resize(path.size() * 2);
  }
}

const PathStyle& SystemPathStyle() {
  static const PathStyle style{"/", '/', "", true};
  return style;
}

// In a multibyte locale only ASCII letters are lowered: the C library maps
// single bytes, not characters.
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
  posix::WriteAll(STDERR_FILENO, shown.data(), shown.size());
}

}  // namespace platform
