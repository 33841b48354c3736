// The files on Windows, through the wide API so that every name and every
// depth reaches the system whole: entries by the file search, the rename that
// never replaces, and the copy written to a hidden temporary file and renamed
// in when complete.
#include "Files.h"

#include <algorithm>
#include <vector>

#include "LocalTime.h"
#include "TemporaryName.h"
#include "Wide.h"
#include "WindowsPaths.h"

namespace platform {

namespace {

using win32::CurrentFolder;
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

// The bytes of `source` from where it stands to its end, into `target`.
SystemError CopyBytes(HANDLE source, HANDLE target) {
  std::vector<char> buffer(std::size_t{1} << 20);
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr)) return LastError();
    if (read == 0) return SystemError::None;
    for (DWORD done = 0; done < read;) {
      DWORD written = 0;
      if (!WriteFile(target, buffer.data() + done, read - done, &written, nullptr)) return LastError();
      if (written == 0) return SystemError::IoDevice;  // no progress and no error: not to be taken for success
      done += written;
    }
  }
}

using FindFirstStreamFunction = HANDLE(WINAPI*)(LPCWSTR, STREAM_INFO_LEVELS, LPVOID, DWORD);
using FindNextStreamFunction = BOOL(WINAPI*)(HANDLE, LPVOID);

// The named data streams of `source` (its mark of the web, which says that
// it was downloaded, above all) into `target`. A target whose file system
// holds no such streams goes without them, as with the system's copy.
SystemError CopyNamedStreams(const std::string& source, const std::string& target) {
  static const auto findFirst = win32::Kernel32Function<FindFirstStreamFunction>("FindFirstStreamW");
  static const auto findNext = win32::Kernel32Function<FindNextStreamFunction>("FindNextStreamW");
  if (!findFirst || !findNext) return SystemError::None;
  WIN32_FIND_STREAM_DATA stream;
  const HANDLE streams = findFirst(SystemPath(source).c_str(), FindStreamInfoStandard, &stream, 0);
  if (streams == INVALID_HANDLE_VALUE) return SystemError::None;
  SystemError error = SystemError::None;
  do {
    const std::string name = FromWide(stream.cStreamName);
    if (name == "::$DATA") continue;  // the file's own bytes
    // The stream's path may pass the plain form's limit where the file's does not.
    const Handle from(CreateFileW(SystemPath(source + name).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                  nullptr));
    if (!from) {
      error = LastError();
      break;
    }
    const Handle to(CreateFileW(SystemPath(target + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    if (!to) continue;
    error = CopyBytes(from.get(), to.get());
  } while (error == SystemError::None && findNext(streams, &stream));
  FindClose(streams);
  return error;
}

// A new temporary file beside `to` (TemporaryName.h); hidden, and temporary,
// so that the system need not write it out before it is complete.
SystemError CreateTemporaryBeside(const std::string& to, std::string& temporary, Handle& file) {
  static unsigned counter = 0;
  const std::string_view fileName = FileNameOf(to);
  const std::string_view folder = std::string_view(to).substr(0, to.size() - fileName.size());
  SystemError error = SystemError::IoDevice;
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = TemporaryNameBeside(folder, fileName, Utf16Length(fileName), GetCurrentProcessId(), counter++);
    file.Reset(CreateFileW(SystemPath(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr));
    if (file) return SystemError::None;
    error = LastError();
    // Another process took the name in between: that file is not ours.
    if (error != SystemError::FileExists && error != SystemError::AlreadyExists) return error;
  }
  return error;
}

// Removes the temporary file of a copy that failed; the source's read-only
// attribute, which it may have taken on, would keep it there.
void Discard(const std::wstring& temporary) {
  Persistently([&] {
    SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileW(temporary.c_str()) != FALSE;
  });
}

// The attributes a copy takes from its source.
constexpr DWORD kCopiedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// The copy is written to a temporary file in the target's folder and renamed
// to the target only when complete, with the source's last-write time,
// attributes and named streams; every failure removes it again.
SystemError Copy(const std::string& from, const std::string& to) {
  const Handle source(CreateFileW(SystemPath(from).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source) return LastError();
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(source.get(), &information)) return LastError();

  std::string temporaryName;
  Handle target;
  SystemError error = CreateTemporaryBeside(to, temporaryName, target);
  if (error != SystemError::None) return error;
  const std::wstring temporary = SystemPath(temporaryName);
  error = CopyBytes(source.get(), target.get());
  // Full paths, so that a stream's name can never read as a drive ("a" + ":s").
  if (error == SystemError::None) {
    error = CopyNamedStreams(WindowsFullPath(from, CurrentFolder()), WindowsFullPath(temporaryName, CurrentFolder()));
  }
  if (error == SystemError::None && !SetFileTime(target.get(), nullptr, nullptr, &information.ftLastWriteTime)) {
    error = LastError();
  }
  if (error == SystemError::None && !FlushFileBuffers(target.get())) error = LastError();
  if (!target.Close() && error == SystemError::None) error = LastError();
  // The source's attributes in place of the temporary file's own.
  const DWORD attributes = information.dwFileAttributes & kCopiedAttributes;
  if (error == SystemError::None &&
      !SetFileAttributesW(temporary.c_str(), attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL)) {
    error = LastError();
  }
  if (error == SystemError::None) {
    const std::wstring targetPath = SystemPath(to);
    error = Persistently([&] { return MoveFileExW(temporary.c_str(), targetPath.c_str(), 0) != FALSE; });
    // A name that is taken reads as the system's copy reports it.
    if (error == SystemError::AlreadyExists) error = SystemError::FileExists;
  }
  if (error != SystemError::None) Discard(temporary);
  return error;
}

class WindowsFiles final : public Files {
 public:
  // The file name part is the long name that the search reports: a short
  // (8.3) name on the command line would otherwise lend its short form to
  // the dated name.
  std::string FullPath(const std::string& path) override {
    std::string full = WindowsFullPath(path, CurrentFolder());
    if (HasSearchWildcard(full)) return full;
    Found found;
    DWORD error = 0;
    if (Search(SystemPath(full), found, error)) {
      full.resize(full.size() - FileNameOf(full).size());
      full += FromWide(found.name);
    }
    return full;
  }

  Entry FindEntry(const std::string& path) override {
    Entry entry;
    // These are the search's wildcards; none can be part of a UTF-8 character.
    if (HasSearchWildcard(path)) return entry;
    Found found;
    DWORD error = 0;
    if (!Search(SystemPath(path), found, error)) {
      if (error == ERROR_FILENAME_EXCED_RANGE) entry.error = SystemError::FilenameTooLong;
      return entry;
    }
    entry.kind = (found.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
    entry.hasTime = win32::LocalTimeOf(found.lastWrite, entry.lastWrite);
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

  // The settings always lie beside the executable on Windows (the portable
  // layout; the installer puts the executables where the user may write).
  bool MayCreateIn(const std::string&) override { return true; }

  // Without flags the rename refuses an existing target, and another volume,
  // where the system would copy the file and delete it.
  SystemError MoveNoReplace(const std::string& from, const std::string& to) override {
    if (IsReservedDeviceName(FileNameOf(to))) return SystemError::InvalidName;
    return MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), 0) ? SystemError::None : LastError();
  }

  SystemError CopyNoReplace(const std::string& from, const std::string& to) override {
    if (IsReservedDeviceName(FileNameOf(to))) return SystemError::InvalidName;
    return Copy(from, to);
  }

  OpenedProfile OpenProfile(const std::string& path) override { return OpenSystemProfile(path); }

  CaptureTimes ReadCaptureTimes(const std::string& path) override { return ReadSystemCaptureTimes(path); }
};

}  // namespace

Files& SystemFiles() {
  static WindowsFiles files;
  return files;
}

}  // namespace platform
