// What the Windows services share: the boundary between the program's UTF-8
// and the system's UTF-16, the one function through which every path reaches
// the system, the last error as a code, handles that close themselves, and
// functions of kernel32 that older systems lack, and the patience with a file
// that another program holds. Internal to platform/win32.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "SystemError.h"

namespace platform::win32 {

// The error of the call that just failed; a failure that sets no code still
// must not read as success.
SystemError LastError();

std::wstring ToWide(std::string_view utf8);
std::string FromWide(std::wstring_view wide);

// The system's lower and upper case of every character (kernel32's mapping,
// which needs no user32 loaded).
void LowerCaseInPlace(std::wstring& text);
void UpperCaseInPlace(std::wstring& text);

// The current folder, taken once: nothing in a run changes it.
const std::string& CurrentFolder();

// The folder that a relative `path` is taken against: the current folder,
// or for a drive-relative path on another drive ("D:report.txt") the
// current folder that the system keeps for that drive.
std::string FolderOfRelative(const std::string& path);

// `path` made full as the system makes it (FolderOfRelative).
std::string FullPathOf(const std::string& path);

// Every path the system is handed: full, and in the \\?\ form where the
// plain form is too short for it.
std::wstring SystemPath(const std::string& path);

// The name after the path's last separator.
std::string_view FileNameOf(std::string_view path);

// A function of kernel32 that older systems lack, or nullptr.
template <typename Function>
Function Kernel32Function(const char* name) {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

// How long an action on a file waits for another program to let go of it: a
// virus scanner, the search indexer, a preview handler or a sync client opens
// a file just saved or selected for a moment, sharing neither its deletion
// nor, at times, anything. Long enough for them, short enough that a file
// held for good is reported while the user still waits for it.
inline constexpr ULONGLONG kHeldFilePatience = 4000;  // milliseconds

// Calls `attempt` (true on success, the error left in GetLastError() on
// failure) again while it fails for a sharing, lock or access violation, with
// pauses that grow from 10 ms to a quarter of a second, until
// `patience` milliseconds (kHeldFilePatience unless told) have passed since
// the first attempt; then the failure stands. Any other failure stands at once.
template <typename Attempt>
SystemError Persistently(Attempt attempt, ULONGLONG patience = kHeldFilePatience) {
  const ULONGLONG started = GetTickCount64();
  for (DWORD pause = 10;; pause = pause < 250 ? pause * 2 : 250) {
    if (attempt()) return SystemError::None;
    const SystemError error = LastError();
    if (error != SystemError::AccessDenied && error != SystemError::SharingViolation &&
        error != SystemError::LockViolation) {
      return error;
    }
    const ULONGLONG waited = GetTickCount64() - started;
    if (waited >= patience) return error;
    Sleep(static_cast<DWORD>(pause < patience - waited ? pause : patience - waited));
  }
}

// A function of kernel32 that the system really carries out, or nullptr:
// missing before its Windows version, and exported only as a stub that ends
// the program by Wine (CopyFile2 and SystemTimeToTzSpecificLocalTimeEx in
// Wine 8), where the older way is taken.
template <typename Function>
Function ImplementedKernel32Function(const char* name) {
  static const bool underWine = [] {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
  }();
  return underWine ? nullptr : Kernel32Function<Function>(name);
}

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  void Reset(HANDLE handle) {
    Close();
    handle_ = handle;
  }
  bool Close() {
    if (handle_ == INVALID_HANDLE_VALUE) return true;
    const bool closed = CloseHandle(handle_) != FALSE;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

}  // namespace platform::win32
