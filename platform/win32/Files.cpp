// The files on Windows, through the wide API so that every name and every
// depth reaches the system whole: entries by the file search, the rename that
// never replaces, and the copy made by the system's own copy under a
// temporary name and renamed in when complete. What another program holds
// for a moment is waited for (Persistently).
#include "Files.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "LocalTime.h"
#include "TemporaryName.h"
#include "Wide.h"
#include "WindowsPaths.h"
#include "WindowsTime.h"

namespace platform {

namespace {

using win32::FileNameOf;
using win32::FromWide;
using win32::Handle;
using win32::LastError;
using win32::Persistently;
using win32::SystemPath;

// What the entry at `path` is and was last written: for a link, those of
// what it names, as the system resolves it. false when it names nothing.
bool FollowedInformation(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& information) {
  const Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file && GetFileInformationByHandle(file.get(), &information) != FALSE;
}

struct Found {
  DWORD attributes = 0;
  FILETIME lastWrite{};
  std::wstring name;  // the long name, as the search spells it
  bool reparsePoint = false;  // a link or a cloud file: its bytes may lie on another volume
};

// The file search's entry for `path`, which holds no wildcard. The search
// reports a symbolic link itself; its attributes and time are taken from
// what it names, as on POSIX. false, with `error` set, when nothing is found.
bool Search(const std::wstring& path, Found& found, DWORD& error) {
  WIN32_FIND_DATAW data;
  const HANDLE search = FindFirstFileW(path.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return false;
  }
  FindClose(search);
  found.attributes = data.dwFileAttributes;
  found.lastWrite = data.ftLastWriteTime;
  found.name = data.cFileName;
  found.reparsePoint = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && data.dwReserved0 == IO_REPARSE_TAG_SYMLINK) {
    BY_HANDLE_FILE_INFORMATION target;
    if (!FollowedInformation(path, target)) {
      error = ERROR_FILE_NOT_FOUND;  // a link that names nothing
      return false;
    }
    found.attributes = target.dwFileAttributes;
    found.lastWrite = target.ftLastWriteTime;
  }
  return true;
}

// ---- the copy ----

using CopyFile2Function = HRESULT(WINAPI*)(PCWSTR, PCWSTR, COPYFILE2_EXTENDED_PARAMETERS*);

// Copies `from` to the new file `to` with the system's own copy, which keeps
// the last-write time, the attributes and the named streams (the mark of the
// web above all), an encrypted source's encryption and a sparse file's
// holes, and lets the file system copy in place where it can (on a share's
// server, by block cloning). A `to` that exists is refused. true, or false
// with the error in GetLastError().
bool SystemCopy(const std::wstring& from, const std::wstring& to) {
  static const auto copyFile2 = win32::ImplementedKernel32Function<CopyFile2Function>("CopyFile2");
  if (!copyFile2) {
    return CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS) != FALSE;
  }
  COPYFILE2_EXTENDED_PARAMETERS parameters{};
  parameters.dwSize = sizeof parameters;
  parameters.dwCopyFlags = COPY_FILE_FAIL_IF_EXISTS;
  const HRESULT result = copyFile2(from.c_str(), to.c_str(), &parameters);
  if (SUCCEEDED(result)) return true;
  SetLastError(HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : ERROR_GEN_FAILURE);
  return false;
}

// Removes a temporary file that is not to become a copy; the source's
// read-only attribute, which it takes on, would keep it there.
void Discard(const std::wstring& temporary) {
  Persistently([&] {
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(temporary.c_str()) != FALSE;
  });
}

// Whether process `id` has ended: no process has that id any more, or it
// has ended and another program still holds it. A process that the user may
// not look at is taken to run.
bool ProcessEnded(unsigned long id) {
  const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// The temporary files that killed copies onto `target` left beside it (a
// copy killed half-way leaves its temporary file; its name says which
// process made it): removed when that process has ended. One still running,
// on this machine or, through a share, on another, keeps its file open, so
// that the removal fails and its copy goes on.
void RemoveLeftovers(const std::string& target) {
  const std::string_view fileName = FileNameOf(target);
  const std::string_view folder = std::string_view(target).substr(0, target.size() - fileName.size());
  const std::string_view kept = KeptTemporaryName(fileName, Utf16Length(fileName));
  const std::string pattern = std::string(folder) + "." + std::string(kept) + ".*.tmp";
  WIN32_FIND_DATAW data;
  const HANDLE search = FindFirstFileW(SystemPath(pattern).c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = FromWide(data.cFileName);
    const std::optional<unsigned long> process = ProcessOfTemporaryName(name, kept);
    if (!process || *process == GetCurrentProcessId() || !ProcessEnded(*process)) continue;
    const std::wstring leftover = SystemPath(std::string(folder) + name);
    SetFileAttributesW(leftover.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!DeleteFileW(leftover.c_str())) SetFileAttributesW(leftover.c_str(), data.dwFileAttributes);
  } while (FindNextFileW(search, &data));
  FindClose(search);
}

bool SameFile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Whether the source is still as it was when the copy began: its size, its
// last-write time, and the file its name stands for (the system's copy
// opens it by its name).
bool Unchanged(HANDLE watched, const BY_HANDLE_FILE_INFORMATION& before, const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION now, named;
  if (!GetFileInformationByHandle(watched, &now) || now.nFileSizeHigh != before.nFileSizeHigh ||
      now.nFileSizeLow != before.nFileSizeLow ||
      CompareFileTime(&now.ftLastWriteTime, &before.ftLastWriteTime) != 0) {
    return false;
  }
  const Handle again(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                 nullptr));
  return again && GetFileInformationByHandle(again.get(), &named) && SameFile(named, before);
}

// Writes what the system still holds of a copy to the disk before it takes
// its name; a copy of a read-only source cannot be opened for that, and is
// left to the system.
void Flush(const std::wstring& path) {
  const Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  if (file) FlushFileBuffers(file.get());
}

// Gives `temporary` the first of `names` that is free, never replacing
// anything; `placed` is the name it took.
SystemError PlaceUnderFreeName(const std::wstring& temporary, const TargetNames& names, std::string& placed) {
  placed = names.first;
  for (;;) {
    if (IsReservedDeviceName(FileNameOf(placed))) return SystemError::InvalidName;
    const std::wstring target = SystemPath(placed);
    const SystemError error = Persistently([&] { return MoveFileExW(temporary.c_str(), target.c_str(), 0) != FALSE; });
    if (error != SystemError::AlreadyExists && error != SystemError::FileExists) return error;
    placed = names.next(placed);
    // A name that is taken reads as the system's copy reports it.
    if (placed.empty()) return SystemError::FileExists;
  }
}

// The copy is made under a temporary name in the target's folder and renamed
// to the first free name of `names` only when complete and when its source
// did not change meanwhile; every failure removes it again. `copied`: the
// source's identity, `placed`: the name the copy took.
SystemError Copy(const std::string& from, const TargetNames& names, BY_HANDLE_FILE_INFORMATION& copied,
                 std::string& placed) {
  const std::wstring source = SystemPath(from);
  // Held open (without access to the data, so that it hinders no one) to be
  // compared with itself after the copy.
  const Handle watched(CreateFileW(source.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
  if (!watched) return LastError();
  if (!GetFileInformationByHandle(watched.get(), &copied)) return LastError();

  RemoveLeftovers(names.first);
  static unsigned counter = 0;
  const std::string_view fileName = FileNameOf(names.first);
  const std::string_view folder = std::string_view(names.first).substr(0, names.first.size() - fileName.size());
  std::wstring temporary;
  SystemError error = SystemError::IoDevice;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = SystemPath(
        TemporaryNameBeside(folder, fileName, Utf16Length(fileName), GetCurrentProcessId(), counter++));
    error = Persistently([&] { return SystemCopy(source, temporary); });
    // Another process took the name in between: that file is not ours.
    if (error != SystemError::FileExists && error != SystemError::AlreadyExists) break;
  }
  if (error != SystemError::None) return error;
  if (!Unchanged(watched.get(), copied, source)) error = SystemError::SourceChanged;
  if (error == SystemError::None) {
    Flush(temporary);
    error = PlaceUnderFreeName(temporary, names, placed);
  }
  if (error != SystemError::None) Discard(temporary);
  return error;
}

// Removes the source of a move whose copy stands on another volume, where
// its name still stands for the file that was copied; a read-only file loses
// that attribute for it and keeps it when the removal fails.
SystemError RemoveCopiedSource(const std::wstring& source, const BY_HANDLE_FILE_INFORMATION& copied) {
  Handle file;
  SystemError error = Persistently([&] {
    file.Reset(CreateFileW(source.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return bool(file);
  });
  if (error != SystemError::None) return error;
  BY_HANDLE_FILE_INFORMATION now;
  if (!GetFileInformationByHandle(file.get(), &now)) return LastError();
  if (!SameFile(now, copied)) return SystemError::SourceChanged;
  FILE_BASIC_INFO basic{};
  const bool readOnly = (now.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (readOnly) {
    basic.FileAttributes = now.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
    if (!SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic)) return LastError();
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition)) {
    return SystemError::None;
  }
  error = LastError();
  if (readOnly) {
    basic.FileAttributes = now.dwFileAttributes;
    SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
  }
  return error;
}

// A rename onto another volume: the copy build's copy there, then the
// source removed. A source that cannot be removed takes the copy away again.
// A symbolic link is moved as a link, which another volume cannot take: the
// refusal stands.
SystemError MoveAcrossVolumes(const std::string& from, const TargetNames& names) {
  const std::wstring source = SystemPath(from);
  const DWORD attributes = GetFileAttributesW(source.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return SystemError::NotSameDevice;
  }
  BY_HANDLE_FILE_INFORMATION copied;
  std::string placed;
  SystemError error = Copy(from, names, copied, placed);
  if (error == SystemError::FileExists) error = SystemError::AlreadyExists;  // as a rename reports it
  if (error != SystemError::None) return error;
  error = RemoveCopiedSource(source, copied);
  if (error != SystemError::None) Discard(SystemPath(placed));
  return error;
}

// Whether the volume that holds `path` stores local times (a FAT-family
// camera card or USB stick).
bool AskLocalTimeVolume(const std::wstring& path) {
  using VolumeInformationFunction = BOOL(WINAPI*)(HANDLE, LPWSTR, DWORD, LPDWORD, LPDWORD, LPDWORD, LPWSTR, DWORD);
  static const auto volumeInformation =
      win32::Kernel32Function<VolumeInformationFunction>("GetVolumeInformationByHandleW");
  if (!volumeInformation) return false;
  const Handle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  wchar_t name[MAX_PATH + 1] = {};
  return file && volumeInformation(file.get(), nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1) &&
         StoresLocalTime(FromWide(name));
}

// The same for the file `path` that the search found, asked once for each
// folder in a row: a file lies on its folder's volume (a folder that is a
// mount point is opened into the volume mounted there). A link may lead to
// another volume: it is asked about itself.
bool OnLocalTimeVolume(const std::string& path, const Found& found) {
  if (found.reparsePoint) return AskLocalTimeVolume(SystemPath(path));
  static std::string lastFolder;
  static bool lastAnswer = false;
  const std::string folder = path.substr(0, path.size() - FileNameOf(path).size());
  if (folder.empty()) return AskLocalTimeVolume(SystemPath(path));
  if (folder != lastFolder) {
    lastAnswer = AskLocalTimeVolume(SystemPath(folder));
    lastFolder = folder;
  }
  return lastAnswer;
}

class WindowsFiles final : public Files {
 public:
  // The file name part is the long name that the search reports: a short
  // (8.3) name on the command line would otherwise lend its short form to
  // the dated name.
  std::string FullPath(const std::string& path) override {
    std::string full = win32::FullPathOf(path);
    lastSearch_.reset();
    if (HasSearchWildcard(full)) return full;
    Found found;
    DWORD error = 0;
    if (Search(SystemPath(full), found, error)) {
      full.resize(full.size() - FileNameOf(full).size());
      full += FromWide(found.name);
      lastSearch_ = LastSearch{full, std::move(found)};
    }
    return full;
  }

  Entry FindEntry(const std::string& path) override {
    Entry entry;
    // These are the search's wildcards; none can be part of a UTF-8 character.
    if (HasSearchWildcard(path)) return entry;
    Found found;
    DWORD error = 0;
    // The core asks for the entry of the full path it was just given: that
    // search stands, and the system is not asked twice for one file.
    if (lastSearch_ && lastSearch_->path == path) {
      found = std::move(lastSearch_->found);
      lastSearch_.reset();
    } else if (!Search(SystemPath(path), found, error)) {
      if (error == ERROR_FILENAME_EXCED_RANGE) entry.error = SystemError::FilenameTooLong;
      return entry;
    }
    entry.kind = (found.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
    const bool storedLocal = entry.kind == EntryKind::File && OnLocalTimeVolume(path, found);
    entry.hasTime = win32::LocalTimeOf(found.lastWrite, storedLocal, entry.lastWrite);
    return entry;
  }

  // A device's name stands for no entry (the action refuses it): through the
  // plain form the system would answer for the device, and the numbering of
  // the target would never end.
  EntryKind StandingEntry(const std::string& path) override {
    if (IsReservedDeviceName(FileNameOf(path))) return EntryKind::None;
    const std::wstring system = SystemPath(path);
    const DWORD attributes = GetFileAttributesW(system.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::None;
    DWORD kind = attributes;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      BY_HANDLE_FILE_INFORMATION target;
      if (!FollowedInformation(system, target)) return EntryKind::Other;  // a link that names nothing
      kind = target.dwFileAttributes;
    }
    return (kind & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
  }

  // Never a folder under a device's name: the \\?\ form of a long path would
  // make one, which no plain path could then reach.
  void CreateFolder(const std::string& path) override {
    if (IsReservedDeviceName(FileNameOf(path))) return;
    CreateDirectoryW(SystemPath(path).c_str(), nullptr);
  }

  // Tried for real: a file that deletes itself when closed, made under a
  // temporary name, since what the system grants in a folder is more than
  // its attributes and rights tell (a share, a virtualised folder, Wine).
  bool MayCreateIn(const std::string& folder) override {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
      const std::string probe = TemporaryNameBeside(folder, "Velkorith", 9, GetCurrentProcessId(), counter++);
      const Handle file(CreateFileW(SystemPath(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                                    nullptr));
      if (file) return true;
      if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    return false;
  }

  // Without flags the rename refuses an existing target, and another volume,
  // which takes the copy and the removal of the source instead.
  SystemError MoveNoReplace(const std::string& from, const TargetNames& to) override {
    const std::wstring source = SystemPath(from);
    std::string target = to.first;
    for (;;) {
      if (IsReservedDeviceName(FileNameOf(target))) return SystemError::InvalidName;
      const std::wstring system = SystemPath(target);
      const SystemError error = Persistently([&] { return MoveFileExW(source.c_str(), system.c_str(), 0) != FALSE; });
      if (error == SystemError::NotSameDevice) return MoveAcrossVolumes(from, {target, to.next});
      if (error != SystemError::AlreadyExists && error != SystemError::FileExists) return error;
      target = to.next(target);
      if (target.empty()) return error;
    }
  }

  SystemError CopyNoReplace(const std::string& from, const TargetNames& to) override {
    if (IsReservedDeviceName(FileNameOf(to.first))) return SystemError::InvalidName;
    BY_HANDLE_FILE_INFORMATION copied;
    std::string placed;
    return Copy(from, to, copied, placed);
  }

  OpenedProfile OpenProfile(const std::string& path) override { return OpenSystemProfile(path); }

  CaptureTimes ReadCaptureTimes(const std::string& path) override { return ReadSystemCaptureTimes(path); }

 private:
  // The search that FullPath made, for the path it returned.
  struct LastSearch {
    std::string path;
    Found found;
  };
  std::optional<LastSearch> lastSearch_;
};

}  // namespace

Files& SystemFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace platform
