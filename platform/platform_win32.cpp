// The system services on Windows: the ANSI ("A") functions, so every text is
// in the system's ANSI code page, except the error box, which goes through
// the wide-character API so that its Japanese texts show under any code page.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "platform.h"
#include "WindowsDateFormat.h"

namespace platform {

namespace {

// The error code of the call that just failed; a failure that sets no code
// still must not read as success.
int LastErrorCode() {
  const DWORD code = GetLastError();
  return code != 0 ? static_cast<int>(code) : static_cast<int>(ERROR_IO_DEVICE);
}

std::wstring ToWide(UINT codePage, const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      length);
  return wide;
}

std::string FromWide(UINT codePage, const std::wstring& wide) {
  if (wide.empty()) return {};
  const int length = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                      length, nullptr, nullptr);
  return text;
}

// ---- locale ----

// One locale text of the user's default locale; empty when the system has none.
std::string LocaleInfo(LCTYPE type) {
  const int length = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, nullptr, 0);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  const int written = GetLocaleInfoA(LOCALE_USER_DEFAULT, type, text.data(), length);
  if (written <= 0) return {};
  text.resize(static_cast<std::size_t>(written - 1));  // the count includes the zero
  return text;
}

// ---- settings file ----

class Win32Profile final : public Profile {
 public:
  explicit Win32Profile(std::string path) : path_(std::move(path)) {}

  std::string Read(const std::string& section, const std::string& key,
                   const std::string& fallback) override {
    char buffer[2048];
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), fallback.c_str(),
                                                  buffer, sizeof buffer, path_.c_str());
    return std::string(buffer, length);
  }

  // A read-only settings file is refused even where the system would let the
  // write through (an administrator's account, or Wine run as root).
  bool Write(const std::string& section, const std::string& key,
             const std::string& value) override {
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return false;
    }
    return WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                                      path_.c_str()) != FALSE;
  }

  // The system caches profile files; a write with no section, key or value
  // flushes the cache of this file to disk.
  void Flush() override { WritePrivateProfileStringA(nullptr, nullptr, nullptr, path_.c_str()); }

 private:
  std::string path_;
};

}  // namespace

// ---- process ----

const textutil::CodePage& SystemCodePage() {
  static const textutil::CodePage codePage = [] {
    if (GetACP() == CP_UTF8) return textutil::CodePage::Utf8();
    std::array<bool, 256> leadBytes{};
    bool any = false;
    for (int byte = 0; byte < 256; ++byte) {
      leadBytes[static_cast<std::size_t>(byte)] =
          IsDBCSLeadByte(static_cast<BYTE>(byte)) != FALSE;
      any = any || leadBytes[static_cast<std::size_t>(byte)];
    }
    return any ? textutil::CodePage::FromLeadBytes(leadBytes) : textutil::CodePage::SingleByte();
  }();
  return codePage;
}

std::vector<std::string> CommandLineArguments(int, char**) {
  return textutil::SplitCommandLine(SystemCodePage(), GetCommandLineA());
}

std::string ExecutablePath(int& errorCode) {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      errorCode = LastErrorCode();
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: try again with more room
  }
}

const PathStyle& SystemPathStyle() {
  static const PathStyle style{"\\:", '\\', ".exe", false};
  return style;
}

std::string LowerCase(std::string text) {
  if (!text.empty()) CharLowerBuffA(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

std::uint32_t ImageOffset(const void* codeAddress) {
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleA(nullptr));
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(codeAddress) - base);
}

std::string SystemTextToUtf8(const std::string& text) {
  return FromWide(CP_UTF8, ToWide(CP_ACP, text));
}

void ShowErrorBox(const std::string& titleUtf8, const std::string& textUtf8) {
  const std::wstring title = ToWide(CP_UTF8, titleUtf8);
  const std::wstring text = ToWide(CP_UTF8, textUtf8);
  MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
}

// ---- locale ----

const LocaleTexts& UserLocale() {
  static const LocaleTexts locale = [] {
    const textutil::CodePage& cp = SystemCodePage();
    LocaleTexts texts;
    for (int month = 0; month < 12; ++month) {
      const auto i = static_cast<std::size_t>(month);
      texts.shortMonthNames[i] = LocaleInfo(static_cast<LCTYPE>(LOCALE_SABBREVMONTHNAME1 + month));
      texts.longMonthNames[i] = LocaleInfo(static_cast<LCTYPE>(LOCALE_SMONTHNAME1 + month));
    }
    for (int day = 0; day < 7; ++day) {
      const auto i = static_cast<std::size_t>(day);
      const int fromMonday = textutil::MondayFirstIndex(day);
      texts.shortDayNames[i] = LocaleInfo(static_cast<LCTYPE>(LOCALE_SABBREVDAYNAME1 + fromMonday));
      texts.longDayNames[i] = LocaleInfo(static_cast<LCTYPE>(LOCALE_SDAYNAME1 + fromMonday));
    }
    texts.amText = LocaleInfo(LOCALE_S1159);
    texts.pmText = LocaleInfo(LOCALE_S2359);
    texts.dateSeparator = LocaleInfo(LOCALE_SDATE);
    texts.timeSeparator = LocaleInfo(LOCALE_STIME);
    texts.shortDateFormat = textutil::PatternOfWindowsFormat(cp, LocaleInfo(LOCALE_SSHORTDATE));
    texts.longDateFormat = textutil::PatternOfWindowsFormat(cp, LocaleInfo(LOCALE_SLONGDATE));
    const std::string longTime = LocaleInfo(LOCALE_STIMEFORMAT);
    texts.longTimeFormat = textutil::PatternOfWindowsFormat(cp, longTime);
    // Systems before Windows 7 have no short time format of their own.
    const std::string shortTime = LocaleInfo(LOCALE_SSHORTTIME);
    texts.shortTimeFormat = shortTime.empty() ? textutil::PatternOfWindowsTimeWithoutSeconds(cp, longTime)
                                              : textutil::PatternOfWindowsFormat(cp, shortTime);
    return texts;
  }();
  return locale;
}

// ---- file system ----

std::string FullPath(const std::string& path) {
  const DWORD needed = GetFullPathNameA(path.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::string full(needed, '\0');
  const DWORD length = GetFullPathNameA(path.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  full.resize(length);
  return full;
}

Entry FindEntry(const std::string& path) {
  Entry entry;
  // Neither byte can be the second byte of a double-byte character.
  if (path.find_first_of("*?") != std::string::npos) return entry;
  WIN32_FIND_DATAA data;
  const HANDLE search = FindFirstFileA(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return entry;
  FindClose(search);
  const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.kind = isFolder ? EntryKind::Folder : EntryKind::File;
  // The zone's rules for the file's own moment, not the offset of today.
  SYSTEMTIME utc;
  SYSTEMTIME local;
  if (FileTimeToSystemTime(&data.ftLastWriteTime, &utc) &&
      SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) {
    entry.hasTime = true;
    entry.lastWrite = {local.wYear, local.wMonth, local.wDay,
                       local.wHour, local.wMinute, local.wSecond};
  }
  return entry;
}

EntryKind StandingEntry(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::None;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
}

void CreateFolder(const std::string& path) { CreateDirectoryA(path.c_str(), nullptr); }

int MoveFileNoReplace(const std::string& from, const std::string& to) {
  return MoveFileA(from.c_str(), to.c_str()) ? 0 : LastErrorCode();
}

// The system's copy can leave a partial file behind when it fails, so it
// goes to a temporary name in the target's folder first and is renamed to
// the target only when complete.
int CopyFileNoReplace(const std::string& from, const std::string& to) {
  const std::size_t lastSeparator =
      textutil::FindLastOf(SystemCodePage(), to, SystemPathStyle().separators);
  const std::string folder =
      lastSeparator == std::string::npos ? std::string() : to.substr(0, lastSeparator + 1);
  const std::string prefix = folder + ".Velkorith-" + std::to_string(GetCurrentProcessId()) + "-";
  const auto discard = [](const std::string& temporary) {
    SetFileAttributesA(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);  // the copy keeps read-only
    DeleteFileA(temporary.c_str());
  };
  for (unsigned n = 0;; ++n) {
    const std::string temporary = prefix + std::to_string(n) + ".tmp";
    if (StandingEntry(temporary) != EntryKind::None) continue;
    if (!CopyFileA(from.c_str(), temporary.c_str(), TRUE)) {
      const int code = LastErrorCode();
      // Another process took the name in between: that file is not ours.
      if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
      discard(temporary);
      return code;
    }
    if (!MoveFileA(temporary.c_str(), to.c_str())) {
      // A name that is taken reads as the system's copy reports it.
      const int moveCode = LastErrorCode();
      const int code = moveCode == ERROR_ALREADY_EXISTS ? ERROR_FILE_EXISTS : moveCode;
      discard(temporary);
      return code;
    }
    return 0;
  }
}

// ---- settings file ----

std::unique_ptr<Profile> OpenProfile(const std::string& path, int&) {
  return std::make_unique<Win32Profile>(path);
}

// ---- where the settings lie ----

// The settings always lie beside the executable on Windows (the portable
// layout; the installer puts the executables where the user may write), so
// the core never asks for another place.
bool MayCreateIn(const std::string&) { return true; }

std::string UserSettingsFolder() { return std::string(); }

// ---- the capture times of pictures ----

CaptureTimes ReadCaptureTimes(const std::string&) { return CaptureTimes{}; }

}  // namespace platform
