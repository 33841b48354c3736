// Every service that the tool needs from the operating system. One source per
// system implements it (platform_posix.cpp, platform_win32.cpp); the build
// links the one that fits. Nothing outside this folder calls the system.
//
// Texts are byte strings in the system's code page unless a name says UTF-8;
// on Windows that code page is UTF-8 (the system's UTF-16 is converted where
// it is called), whatever the ANSI code page.
// System error codes are those the Windows build reports (2 file not found,
// 3 path not found, 5 access denied, 80 and 183 already exists, ...); the
// POSIX build maps errno onto them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TextUtil.h"

namespace platform {

// ---- process ----

// The code page by which the system's texts are stepped (Windows: UTF-8).
const textutil::CodePage& SystemCodePage();

// The arguments after the program itself, in order. The Windows build splits
// the raw command line itself and ignores argc/argv.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Full path of the running executable as the system reports it; empty, with
// `errorCode` set, when the system cannot tell.
std::string ExecutablePath(int& errorCode);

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

// ---- locale ----

// The user's locale parts of the date-time pattern language. Day names start
// with Sunday. The four formats are themselves patterns of that language.
struct LocaleTexts {
  std::array<std::string, 12> shortMonthNames;
  std::array<std::string, 12> longMonthNames;
  std::array<std::string, 7> shortDayNames;
  std::array<std::string, 7> longDayNames;
  std::string amText;
  std::string pmText;
  std::string dateSeparator;
  std::string timeSeparator;
  std::string shortDateFormat;
  std::string longDateFormat;
  std::string shortTimeFormat;
  std::string longTimeFormat;
};
const LocaleTexts& UserLocale();

// ---- file system ----

struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// What stands under a name. Only regular files are files: a FIFO, socket or
// device is Other, and is never opened.
enum class EntryKind { None, Folder, File, Other };

struct Entry {
  EntryKind kind = EntryKind::None;
  // Not 0: the name could not be looked up for a reason other than absence
  // (206: too long), and the caller must say so rather than skip it.
  int errorCode = 0;
  bool hasTime = false;  // lastWrite could be converted to local time
  LocalTime lastWrite;   // by the time-zone rules in force at that moment
};

// The argument made absolute against the current folder, links unresolved;
// on Windows its file name is the long one that the file search reports.
std::string FullPath(const std::string& path);

// What the system's file search finds under `path`, a link followed to what
// it names (on Windows a wildcard in `path` finds nothing).
Entry FindEntry(const std::string& path);

// What stands under `path` itself: None when nothing at all, Folder for a
// folder or a link to one, File for a file or a link to one, Other for
// anything else (a dangling link included).
EntryKind StandingEntry(const std::string& path);

// The moments a picture's metadata says it was taken (EXIF DateTimeOriginal)
// and digitized (DateTimeDigitized), as the texts it holds ("2004:06:19
// 14:35:27"); empty where a tag is absent, the file holds no metadata, the
// system cannot read it, or the reader fails in any way. Never fails.
struct CaptureTimes {
  std::string original;
  std::string digitized;
};
CaptureTimes ReadCaptureTimes(const std::string& path);

// Creates one folder; the result is not looked at by the caller.
void CreateFolder(const std::string& path);

// Whether the running user may make a new entry in `folder` and is meant to:
// on POSIX never in the read-only trees of installed programs (/usr, /opt).
bool MayCreateIn(const std::string& folder);

// The user's own folder for the tool's settings, for an executable installed
// where the user may not write (POSIX: $XDG_CONFIG_HOME/velkorane/, or
// ~/.config/velkorane/ when the variable is unset, made with its parents when
// missing); empty where there is none (Windows keeps the settings beside the
// executable, always).
std::string UserSettingsFolder();

// Renames `from` to `to`, never replacing an existing `to`. 0 or an error code.
int MoveFileNoReplace(const std::string& from, const std::string& to);

// Copies `from` to `to`; `to` appears only when complete and never replaces
// an existing file. 0 or an error code.
int CopyFileNoReplace(const std::string& from, const std::string& to);

// ---- settings file ----

// A settings (profile) file of sections and keys, read and written with the
// system's profile rules. One object per opening.
class Profile {
 public:
  virtual ~Profile() = default;
  // The value without surrounding blanks and one enclosing pair of quotes,
  // at most 2047 bytes of the settings file's own code page; `fallback`
  // without its trailing spaces when absent.
  virtual std::string Read(const std::string& section, const std::string& key,
                           const std::string& fallback) = 0;
  // false when the file could not be written.
  virtual bool Write(const std::string& section, const std::string& key,
                     const std::string& value) = 0;
  // Every write is on disk when this returns.
  virtual void Flush() = 0;
};
// Opens the settings file at `path`. A missing file is no error (the first
// write creates it); one that exists but cannot be read whole gives nullptr
// with `errorCode` set, so that it is never taken for a missing one.
std::unique_ptr<Profile> OpenProfile(const std::string& path, int& errorCode);

}  // namespace platform
