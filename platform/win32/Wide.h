// What the Windows services share: the boundary between the program's UTF-8
// and the system's UTF-16, the one function through which every path reaches
// the system, the last error as a code, the retry of a call that another
// program holds up for a moment, handles that close themselves, and
// functions of kernel32 that older systems lack. Internal to platform/win32.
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

// Calls `attempt` again while it fails for a sharing, lock or access
// violation: a virus scanner, the indexer or a sync client often hold a fresh
// file open for a moment. After `patience` milliseconds (about a second
// unless told) the failure stands.
template <typename Attempt>
SystemError Persistently(Attempt attempt, DWORD patience = 1000) {
  DWORD waited = 0;
  for (DWORD pause = 10;; pause *= 2) {
    if (attempt()) return SystemError::None;
    const SystemError error = LastError();
    if ((error != SystemError::AccessDenied && error != SystemError::SharingViolation &&
         error != SystemError::LockViolation) ||
        waited >= patience) {
      return error;
    }
    const DWORD step = std::min(pause, patience - waited);
    Sleep(step);
    waited += step;
  }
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
