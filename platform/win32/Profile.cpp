// The settings file on Windows: the settings engine (SettingsEngine.h) over
// the file read whole, as on Linux; the system's profile functions are not
// used. The file keeps its encoding: the ANSI code page (converted to and from
// the program's UTF-8 without losing a byte), UTF-8 with or without its mark,
// or UTF-16 with its mark.
//
// Two runs at once are kept apart by a named mutex of the session, named after
// the settings file's full path: it stands for a file that is not there yet
// as well, and no run holds the file itself open while it waits, so that the
// rewrite can replace it. The rewrite goes through a hidden temporary file
// beside it, flushed, given the file's attributes and renamed over it with
// MoveFileExW, one rename; not through ReplaceFileW, which first moves the old
// file out of the way and then renames the new one in, so that a run killed
// between the two leaves no settings file at all (Wine's does so, and the
// system's documents the same state for a failure between them). The file
// takes the folder's access rules, as any new file there. Where the folder
// refuses the temporary file but the file may be written, or the file has
// several names (hard links), it is rewritten in place.
#include "Profile.h"

#include <array>
#include <cstdint>

#include "SettingsEngine.h"
#include "TemporaryName.h"
#include "Wide.h"
#include "WindowsPaths.h"

namespace platform {

namespace {

using win32::CurrentFolder;
using win32::FromWide;
using win32::Handle;
using win32::LastError;
using win32::Persistently;
using win32::SystemPath;
using win32::ToWide;

constexpr DWORD kLockPatience = 5000;     // milliseconds another run of the tool is waited for
constexpr DWORD kSharingPatience = 2000;  // and another program that holds the file open
// A temporary settings file younger than this (in the 100 ns steps of file
// times) is never taken for a leftover: a rewrite takes milliseconds, and on a
// network share the process that names it may run on another machine.
constexpr std::uint64_t kLeftoverAge = 60ull * 10000000ull;

// ---- the texts ----

// Whether the ANSI code page holds `text` exactly: converted there and back,
// it comes back the same (a look-alike that the conversion puts in its place,
// "e" for "é", does not).
bool SpelledInAnsi(std::wstring_view text) {
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  std::string ansi(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), size, ansi.data(), bytes, nullptr, nullptr);
  const int units = MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, nullptr, 0);
  if (units != size) return false;
  std::wstring back(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, ansi.data(), bytes, back.data(), units);
  return back == text;
}

std::string AnsiOf(std::wstring_view text) {
  const int size = static_cast<int>(text.size());
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text.data(), size, ansi.data(), bytes, nullptr, nullptr);
  return ansi;
}

// The UTF-16 of `ansi` when every byte of it decodes and comes back the same.
bool DecodesExactly(std::string_view ansi, std::wstring& wide) {
  const int size = static_cast<int>(ansi.size());
  const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, nullptr, 0);
  if (units <= 0) return false;
  wide.assign(static_cast<std::size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), size, wide.data(), units);
  return AnsiOf(wide) == ansi;
}

// A byte that the code page cannot decode (the lone lead byte that the
// 2047-byte cut leaves) travels as the surrogate U+DC80..U+DCFF of its value,
// which pairs with nothing and so is no character of any text.
constexpr wchar_t kByteCarrier = 0xDC00;

bool IsCarriedByte(const std::wstring& wide, std::size_t i) {
  const wchar_t u = wide[i];
  const bool afterHigh = i > 0 && wide[i - 1] >= 0xD800 && wide[i - 1] <= 0xDBFF;
  return u >= 0xDC80 && u <= 0xDCFF && !afterHigh;
}

textutil::CodePage AnsiStepping() {
  if (GetACP() == CP_UTF8) return textutil::CodePage::Utf8();
  CPINFO info;
  if (!GetCPInfo(CP_ACP, &info) || info.MaxCharSize <= 1) return textutil::CodePage::SingleByte();
  std::array<bool, 256> lead{};
  for (int i = 0; i + 1 < MAX_LEADBYTES && (info.LeadByte[i] != 0 || info.LeadByte[i + 1] != 0); i += 2) {
    for (int b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b) lead[static_cast<std::size_t>(b)] = true;
  }
  return textutil::CodePage::FromLeadBytes(lead);
}

class WindowsCodePage final : public SettingsCodePage {
 public:
  WindowsCodePage() : ansi_(AnsiStepping()) {}

  const textutil::CodePage& Ansi() const override { return ansi_; }

  std::string FromAnsi(std::string_view ansi) const override {
    if (IsAscii(ansi)) return std::string(ansi);
    std::wstring wide;
    if (DecodesExactly(ansi, wide)) return FromWide(wide);
    // Character by character; one that does not decode gives its first byte
    // as it is, and the rest is read again from the byte after it.
    wide.clear();
    std::wstring piece;
    for (std::size_t pos = 0; pos < ansi.size();) {
      const std::size_t length = textutil::CharLength(ansi_, ansi, pos);
      if (DecodesExactly(ansi.substr(pos, length), piece)) {
        wide += piece;
        pos += length;
        continue;
      }
      const auto byte = static_cast<unsigned char>(ansi[pos++]);
      wide += byte < 0x80 ? static_cast<wchar_t>(byte) : static_cast<wchar_t>(kByteCarrier | byte);
    }
    return FromWide(wide);
  }

  std::string ToAnsi(std::string_view text, bool& exact) const override {
    if (IsAscii(text)) return std::string(text);
    const std::wstring wide = ToWide(text);
    std::string ansi;
    for (std::size_t i = 0; i < wide.size();) {
      if (IsCarriedByte(wide, i)) {
        ansi += static_cast<char>(wide[i++] & 0xFF);
        continue;
      }
      // The longest stretch up to the next carried byte, in one conversion
      // where the code page spells all of it.
      std::size_t end = i;
      while (end < wide.size() && !IsCarriedByte(wide, end)) ++end;
      const std::wstring_view stretch(wide.data() + i, end - i);
      if (SpelledInAnsi(stretch)) {
        ansi += AnsiOf(stretch);
      } else {
        for (std::size_t k = i; k < end;) {
          const bool pair = wide[k] >= 0xD800 && wide[k] <= 0xDBFF && k + 1 < end && wide[k + 1] >= 0xDC00 &&
                            wide[k + 1] <= 0xDFFF;
          const std::wstring_view character(wide.data() + k, pair ? 2 : 1);
          if (SpelledInAnsi(character)) {
            ansi += AnsiOf(character);
          } else {
            ansi += '?';
            exact = false;
          }
          k += character.size();
        }
      }
      i = end;
    }
    return ansi;
  }

  // The system's lower-case mapping, as for the executable's own name.
  std::string FoldedName(std::string_view name, bool utf8) const override {
    if (IsAscii(name)) return textutil::FoldAsciiCase(textutil::CodePage::SingleByte(), name);
    std::wstring wide = ToWide(utf8 ? std::string(name) : FromAnsi(name));
    win32::LowerCaseInPlace(wide);
    return FromWide(wide);
  }

 private:
  textutil::CodePage ansi_;
};

// ---- the file ----

// The mutex of one settings file: the session's, named after the file's full
// path in the system's upper case (FNV-1a of its UTF-16, as names are short).
std::wstring MutexName(const std::string& path) {
  std::wstring full = ToWide(WindowsFullPath(path, CurrentFolder()));
  win32::UpperCaseInPlace(full);
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const wchar_t unit : full) {
    hash = (hash ^ static_cast<std::uint16_t>(unit)) * 0x100000001b3ull;
  }
  wchar_t digits[17];
  for (int i = 15; i >= 0; --i, hash >>= 4) digits[i] = L"0123456789abcdef"[hash & 0xF];
  digits[16] = L'\0';
  return std::wstring(L"Local\\Velkorith.ini.") + digits;
}

// The lock of the settings file at `path`, made at its first opening and kept
// for the run: the file is opened once per argument, and each making and
// closing of the mutex is a round trip to the system. nullptr where it cannot
// be made.
HANDLE MutexOf(const std::string& path) {
  static std::string madeFor;
  static HANDLE mutex = nullptr;
  if (mutex && madeFor == path) return mutex;
  if (mutex) CloseHandle(mutex);
  mutex = CreateMutexW(nullptr, FALSE, MutexName(path).c_str());
  madeFor = path;
  return mutex;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The file's bytes to its end, `size` of them expected: a file that has not
// grown since is read in one call (one byte more is asked for than it holds,
// and a call that gives exactly its size has met its end); one that grew is
// read on until a call gives nothing.
bool ReadWhole(HANDLE file, std::uint64_t size, std::string& bytes) {
  constexpr std::size_t kStep = std::size_t{1} << 16;
  bytes.clear();
  std::size_t ask = size < (std::uint64_t{1} << 30) ? static_cast<std::size_t>(size) + 1 : kStep;
  for (;;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + ask);
    DWORD read = 0;
    if (!ReadFile(file, bytes.data() + at, static_cast<DWORD>(ask), &read, nullptr)) return false;
    bytes.resize(at + read);
    if (read == 0 || (read < ask && bytes.size() == size)) return true;
    ask = kStep;
  }
}

bool WriteWhole(HANDLE file, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);  // no progress and no error: not to be taken for success
      return false;
    }
    done += written;
  }
  return true;
}

std::uint64_t Ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Whether process `pid` may be the one that last wrote a file at `written`:
// it runs, and it did not start later (a process id is given out again).
bool MayHaveWritten(DWORD pid, const FILETIME& written) {
  const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;  // another user's process may be it
  DWORD code = 0;
  FILETIME created, exited, kernel, user;
  bool may = true;
  if (GetExitCodeProcess(process, &code) && code != STILL_ACTIVE) {
    may = false;
  } else if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
    may = Ticks(created) <= Ticks(written);
  }
  CloseHandle(process);
  return may;
}

class WindowsSettingsDisk final : public SettingsDisk {
 public:
  explicit WindowsSettingsDisk(std::string path) : path_(std::move(path)), system_(SystemPath(path_)) {}

  ~WindowsSettingsDisk() override {
    if (temporary_) {
      temporary_.Close();
      Discard();
    }
    inPlace_.Close();
    if (mutex_ && owned_) ReleaseMutex(mutex_);
  }

  // Takes the lock and reads the file whole; `bytes` stays empty for a file
  // that is not there. Only "not found" means that: a file that another
  // program holds is waited for, then refused, like one that cannot be read.
  SystemError Open(std::optional<std::string>& bytes) {
    mutex_ = MutexOf(path_);
    if (mutex_) {
      const DWORD waited = WaitForSingleObject(mutex_, kLockPatience);
      if (waited == WAIT_TIMEOUT) return SystemError::LockViolation;
      // A run that was killed while it held the lock leaves it abandoned, and free.
      owned_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    }
    Handle file;
    std::string read;
    // The size and the number of names only: the whole file information also
    // asks the volume for its serial number, which under Wine costs more than
    // half of an argument's time.
    FILE_STANDARD_INFO information{};
    const SystemError error = Persistently(
        [&] {
          file.Reset(CreateFileW(system_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
          if (!file) {
            // A folder under the name is no file held by another program.
            if (GetLastError() == ERROR_ACCESS_DENIED && IsFolder(system_)) SetLastError(ERROR_DIRECTORY);
            return false;
          }
          return GetFileInformationByHandleEx(file.get(), FileStandardInfo, &information, sizeof information) !=
                     FALSE &&
                 ReadWhole(file.get(), static_cast<std::uint64_t>(information.EndOfFile.QuadPart), read);
        },
        kSharingPatience);
    if (error == SystemError::FileNotFound || error == SystemError::PathNotFound) return SystemError::None;
    if (error != SystemError::None) return error;
    exists_ = true;
    links_ = information.NumberOfLinks;
    bytes = std::move(read);
    return SystemError::None;
  }

  // A read-only settings file is refused even where the system would let the
  // write through (an administrator's account, or Wine run as root).
  bool PrepareRewrite() override {
    if (exists_) {
      // Asked only now, as most arguments write nothing back.
      attributes_ = GetFileAttributesW(system_.c_str());
      if (attributes_ == INVALID_FILE_ATTRIBUTES || (attributes_ & FILE_ATTRIBUTE_READONLY) != 0) return false;
      const Handle writable(CreateFileW(system_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
      if (!writable && GetLastError() != ERROR_SHARING_VIOLATION) return false;
    }
    RemoveLeftovers();
    if (exists_ && links_ > 1) return OpenInPlace();
    if (CreateTemporary()) return true;
    // The folder refuses a new file while the file itself may be written:
    // write it in place rather than refuse.
    return exists_ && GetLastError() == ERROR_ACCESS_DENIED && OpenInPlace();
  }

  bool Rewrite(const std::string& bytes) override {
    if (inPlace_) return RewriteInPlace(bytes);
    bool written = WriteWhole(temporary_.get(), bytes) && FlushFileBuffers(temporary_.get()) != FALSE;
    written = temporary_.Close() && written;
    const std::wstring temporary = SystemPath(temporaryName_);
    // The file's own attributes, not the temporary file's hidden one.
    written = written && SetFileAttributesW(temporary.c_str(), exists_ ? Kept(attributes_) : FILE_ATTRIBUTE_NORMAL);
    // Over the old file in one rename; a new one only where none has come since.
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (exists_ ? MOVEFILE_REPLACE_EXISTING : 0);
    written = written && Persistently([&] {
                           return MoveFileExW(temporary.c_str(), system_.c_str(), flags) != FALSE;
                         }) == SystemError::None;
    if (!written) Discard();
    return written;
  }

 private:
  static DWORD Kept(DWORD attributes) {
    const DWORD kept = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    return kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  }

  std::string Folder() const { return path_.substr(0, path_.size() - win32::FileNameOf(path_).size()); }

  // A new hidden file beside the settings file (TemporaryName.h).
  bool CreateTemporary() {
    static unsigned counter = 0;
    const std::string_view fileName = win32::FileNameOf(path_);
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      temporaryName_ =
          TemporaryNameBeside(Folder(), fileName, Utf16Length(fileName), GetCurrentProcessId(), counter++);
      temporary_.Reset(CreateFileW(SystemPath(temporaryName_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_HIDDEN, nullptr));
      if (temporary_) return true;
      // Another process took the name in between: that file is not ours.
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
  }

  void Discard() {
    const std::wstring temporary = SystemPath(temporaryName_);
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temporary.c_str());
  }

  bool OpenInPlace() {
    inPlace_.Reset(CreateFileW(system_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    return static_cast<bool>(inPlace_);
  }

  // New bytes over the old, then the rest cut off and all flushed. Unlike the
  // replacement, a crash in the middle can leave a mix of old and new bytes;
  // it is taken only where the folder leaves no other way, or to keep a file
  // of several names one file.
  bool RewriteInPlace(const std::string& bytes) {
    LARGE_INTEGER start{};
    bool written = SetFilePointerEx(inPlace_.get(), start, nullptr, FILE_BEGIN) != FALSE &&
                   WriteWhole(inPlace_.get(), bytes) && SetEndOfFile(inPlace_.get()) != FALSE &&
                   FlushFileBuffers(inPlace_.get()) != FALSE;
    written = inPlace_.Close() && written;
    return written;
  }

  // The temporary settings files beside this one that killed runs left:
  // those of a process that is gone, or whose number another process has
  // taken since.
  void RemoveLeftovers() {
    const std::string fileName(win32::FileNameOf(path_));
    // A name that gave way to "Velkorith" could be any long file's.
    if (KeptTemporaryName(fileName, Utf16Length(fileName)) != fileName) return;
    const std::string folder = Folder();
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(SystemPath(folder + "." + fileName + ".*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    do {
      const std::string name = FromWide(found.cFileName);
      const std::optional<unsigned long> pid = ProcessOfTemporaryName(name, fileName);
      if (!pid || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
          Ticks(found.ftLastWriteTime) + kLeftoverAge > Ticks(now) ||
          MayHaveWritten(static_cast<DWORD>(*pid), found.ftLastWriteTime)) {
        continue;
      }
      const std::wstring leftover = SystemPath(folder + name);
      SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(leftover.c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  std::string path_;     // as the core names it
  std::wstring system_;  // as the system is handed it
  HANDLE mutex_ = nullptr;
  bool owned_ = false;
  bool exists_ = false;
  DWORD attributes_ = 0;
  DWORD links_ = 1;
  Handle temporary_;  // the rewrite's temporary file, made at the first write-back
  std::string temporaryName_;
  Handle inPlace_;  // the file opened for writing, where it is rewritten in place
};

}  // namespace

OpenedProfile OpenSystemProfile(const std::string& path) {
  auto disk = std::make_unique<WindowsSettingsDisk>(path);
  std::optional<std::string> bytes;
  const SystemError error = disk->Open(bytes);
  if (error != SystemError::None) return {nullptr, error};
  static const WindowsCodePage codePage;
  return {std::make_unique<SettingsStore>(std::move(bytes), codePage, std::move(disk)), SystemError::None};
}

}  // namespace platform
