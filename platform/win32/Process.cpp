// The process on Windows: the raw command line split by the program's own
// rules, the module's path, the system's lower-case mapping, and the error box
// through the wide API (user32, loaded only for it).
#include "Process.h"

#include "CaptureTimeChild.h"
#include "CommandLine.h"
#include "DropTarget.h"
#include "Wide.h"

namespace platform {

using win32::FromWide;
using win32::ToWide;

// Paths are UTF-8 inside the program, whatever the ANSI code page.
const textutil::CodePage& SystemCodePage() {
  static const textutil::CodePage codePage = textutil::CodePage::Utf8();
  return codePage;
}

// A start by COM for the shell's entries takes its files from the selection
// dropped onto it; every other command line is files.
std::vector<std::string> CommandLineArguments(int, char**) {
  std::vector<std::string> arguments = textutil::SplitCommandLine(SystemCodePage(), FromWide(GetCommandLineW()));
  win32::ServeCaptureTimesWhenAsked(arguments);
  if (IsDropTargetStart(arguments)) return ReceiveDroppedFiles(arguments);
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

// The system's own mapping, from kernel32: the user interface's library, which
// would map the same, costs a start-up as long as the rest of a run's under
// Wine, and is loaded only for the error box.
std::string LowerCase(std::string text) {
  std::wstring wide = ToWide(text);
  win32::LowerCaseInPlace(wide);
  return FromWide(wide);
}

std::uint32_t ImageOffset(const void* codeAddress) {
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(codeAddress) - base);
}

std::string SystemTextToUtf8(const std::string& text) { return text; }

// user32 is loaded here, when a box is to be shown, and not at every start.
void ShowErrorBox(const std::string& titleUtf8, const std::string& textUtf8) {
  using MessageBoxFunction = int(WINAPI*)(HWND, LPCWSTR, LPCWSTR, UINT);
  const std::wstring title = ToWide(titleUtf8);
  const std::wstring text = ToWide(textUtf8);
  // In front of every other window: after a long copy the user may have
  // gone on elsewhere, and a box behind the other windows looks like a hung run.
  const HMODULE user32 = LoadLibraryW(L"user32.dll");
  const auto messageBox = user32 ? reinterpret_cast<MessageBoxFunction>(
                                       reinterpret_cast<void (*)()>(GetProcAddress(user32, "MessageBoxW")))
                                 : nullptr;
  if (messageBox) {
    messageBox(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_SETFOREGROUND | MB_TOPMOST);
  }
}

}  // namespace platform
