#include "Wide.h"

#include "WindowsPaths.h"

namespace platform::win32 {

SystemError LastError() {
  const DWORD code = GetLastError();
  return code != 0 ? static_cast<SystemError>(code) : SystemError::IoDevice;
}

std::wstring ToWide(std::string_view utf8) {
  const std::u16string units = Utf16FromUtf8(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string FromWide(std::wstring_view wide) {
  return Utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}

namespace {

void MapCase(std::wstring& text, DWORD mapping) {
  if (text.empty()) return;
  const int size = static_cast<int>(text.size());
  LCMapStringW(LOCALE_INVARIANT, mapping, text.data(), size, text.data(), size);
}

}  // namespace

void LowerCaseInPlace(std::wstring& text) { MapCase(text, LCMAP_LOWERCASE); }
void UpperCaseInPlace(std::wstring& text) { MapCase(text, LCMAP_UPPERCASE); }

// The current folder, taken once: nothing in a run changes it.
const std::string& CurrentFolder() {
  static const std::string folder = [] {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return std::string();
    std::wstring path(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, path.data());
    if (length == 0 || length >= needed) return std::string();
    path.resize(length);
    return FromWide(path);
  }();
  return folder;
}

std::string FolderOfRelative(const std::string& path) {
  const std::string& current = CurrentFolder();
  const bool driveRelative = path.size() >= 2 && path[1] == ':' && (path.size() == 2 || (path[2] != '\\' && path[2] != '/')) &&
                             ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (!driveRelative || (current.size() >= 2 && current[1] == ':' && (current[0] | 0x20) == (path[0] | 0x20))) {
    return current;
  }
  // The system keeps a current folder for each drive ("=D:" in the
  // environment, as the command prompt leaves it); the full path of "D:"
  // alone is that folder, or the drive's root where none is kept.
  const wchar_t drive[] = {static_cast<wchar_t>(path[0]), L':', L'\0'};
  const DWORD needed = GetFullPathNameW(drive, 0, nullptr, nullptr);
  if (needed == 0) return current;
  std::wstring folder(needed, L'\0');
  const DWORD length = GetFullPathNameW(drive, needed, folder.data(), nullptr);
  if (length == 0 || length >= needed) return current;
  folder.resize(length);
  return FromWide(folder);
}

std::string FullPathOf(const std::string& path) { return WindowsFullPath(path, FolderOfRelative(path)); }

// Every path the system is handed: full, and in the \\?\ form where the
// plain form is too short for it.
std::wstring SystemPath(const std::string& path) { return ToWide(WindowsSystemPath(path, FolderOfRelative(path))); }

// The name after the path's last separator.
std::string_view FileNameOf(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/:");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace platform::win32
