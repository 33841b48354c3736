// The process: its arguments, its executable, its code page and lower-case
// mapping, the offset of a code address in its image, and the error box.
//
// Texts are byte strings in the system's code page unless a name says UTF-8;
// on Windows that code page is UTF-8 (the system's UTF-16 is converted where
// it is called), whatever the ANSI code page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SystemError.h"
#include "TextUtil.h"

namespace platform {

// The code page by which the system's texts are stepped (Windows: UTF-8).
const textutil::CodePage& SystemCodePage();

// The arguments after the program itself, in order. The Windows build splits
// the raw command line itself and ignores argc/argv.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// The full path of the running executable as the system reports it; an
// empty path and the error where the system cannot tell.
struct ExecutableLocation {
  std::string path;
  SystemError error = SystemError::None;
};
ExecutableLocation ExecutablePath();

// On Linux, where the program was started through a symbolic link to the
// executable at `executablePath` under another file name (argv[0] as
// CommandLineArguments was handed it, looked up on PATH where it holds no
// "/"), that link's full path, unresolved: a renamed link is a renamed copy.
// Elsewhere, and for a start under the executable's own name, empty.
std::string StartedThroughLink(const std::string& executablePath);

// The folder separators ("\\:" on Windows, "/" on POSIX), the one written
// between folders, and the suffix of an executable's file name. Where
// `separatorBytes` holds, every separator byte separates, also right after a
// lead byte (the POSIX kernel splits paths at every "/"); elsewhere only a
// separator that begins a character does.
struct PathStyle {
  std::string_view separators;
  char separator;
  std::string_view executableSuffix;
  bool separatorBytes = false;
};
const PathStyle& SystemPathStyle();

// The system's lower-case mapping of a text.
std::string LowerCase(std::string text);

// Offset of a code address within the loaded image of the executable.
std::uint32_t ImageOffset(const void* codeAddress);

// A text of the system's code page in UTF-8.
std::string SystemTextToUtf8(const std::string& text);

// The error box: title and text in UTF-8, CR LF between lines. Returns when
// the user has closed it (POSIX: the texts go to standard error).
void ShowErrorBox(const std::string& titleUtf8, const std::string& textUtf8);

}  // namespace platform
