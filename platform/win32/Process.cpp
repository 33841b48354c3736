// The process on Windows: the raw command line split by the program's own
// rules, the module's path, the system's lower-case mapping, and the error box
// through the wide API.
#include "Process.h"

#include "CaptureTimeChild.h"
#include "CommandLine.h"
#include "Wide.h"

namespace platform {

using win32::FromWide;
using win32::ToWide;

// Paths are UTF-8 inside the program, whatever the ANSI code page.
const textutil::CodePage& SystemCodePage() {
  static const textutil::CodePage codePage = textutil::CodePage::Utf8();
  return codePage;
}

std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments = textutil::SplitCommandLine(SystemCodePage(), FromWide(GetCommandLineW()));
  win32::ServeCaptureTimesWhenAsked(arguments);
  return arguments;
}

ExecutableLocation ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {std::string(), win32::LastError()};
    if (length < path.size()) {
      path.resize(length);
      return {FromWide(path), SystemError::None};
    }
    path.resize(path.size() * 2);  // cut short: try again with more room
  }
}

// A renamed copy on Windows is a copy: its own module file name says it.
std::string StartedThroughLink(const std::string&) { return std::string(); }

const PathStyle& SystemPathStyle() {
  static const PathStyle style{"\\:", '\\', ".exe", false};
  return style;
}

std::string LowerCase(std::string text) {
  std::wstring wide = ToWide(text);
  if (!wide.empty()) CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  return FromWide(wide);
}

std::uint32_t ImageOffset(const void* codeAddress) {
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(codeAddress) - base);
}

std::string SystemTextToUtf8(const std::string& text) { return text; }

void ShowErrorBox(const std::string& titleUtf8, const std::string& textUtf8) {
  const std::wstring title = ToWide(titleUtf8);
  const std::wstring text = ToWide(textUtf8);
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

}  // namespace platform
