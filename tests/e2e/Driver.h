// The driver of the end-to-end tests: it runs the real executables in fresh
// temporary folders and observes what they leave behind.
//
// The same cases run the native build and the Windows build under Wine. All
// that differs between the two is held by the Runner, from the environment:
//   VELK_BIN_DIR     folder of the built executables (default: the native build)
//   VELK_RUNNER      "wine": every program runs under Wine, in one Wine session
//                    for the whole test process (support::WineSession: a private
//                    prefix, a persistent wineserver, stopped at the end);
//                    anything else: words placed before the program, split at blanks
//   VELK_EXE_SUFFIX  suffix of an executable's file name (default: ".exe" under
//                    Wine, else "")
//   VELK_PATH_STYLE  "posix" or "windows" (default: windows under Wine, else
//                    posix): in windows style every absolute path handed to the
//                    program or expected in its texts is mapped /a/b -> Z:\a\b,
//                    and "/" in a relative path becomes "\"
//   VELK_ERROR_BOX   how the error box is observed: "stderr" (the native build
//                    writes it there) or "relay" (Wine's relay trace of the
//                    MessageBoxW call); default: relay under Wine, else stderr
//   VELK_KEEP        when set, case folders are kept and their paths printed
//   VELK_TIMEOUT     seconds a run may take before it is killed (default 120)
//
// Under Wine the whole test process must run as a user that may not write what
// another user owns (root may, through Wine), so that the read-only cases are
// real: run-unprivileged.sh starts it so when started as root.
#pragma once

#include <sys/types.h>

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace support {
class WineSession;
}

namespace e2e {

// ---- times ----

// Seconds since the epoch of a calendar time in UTC.
std::time_t UtcTime(int year, int month, int day, int hour, int minute, int second);

// 19 June 2004, 14:35:27 UTC: the stamp of most cases is 20040619.
inline const std::time_t kJune19 = UtcTime(2004, 6, 19, 14, 35, 27);

// The bytes of a test file, told apart by its name.
inline std::string BytesOf(const std::string& name) { return "bytes of " + name + "\n"; }

// ---- folder trees ----

struct Node {
  bool isFolder = false;
  std::string bytes;  // files only
  // A symbolic link: what it names (then `bytes` is empty and unused).
  std::optional<std::string> linkTarget;
  // An entry that is neither file, folder nor link (a FIFO, socket, device).
  bool isSpecial = false;
  // Last-write time of a file (seconds, nanoseconds); compared only when the
  // expectation holds one.
  std::optional<std::pair<long long, long>> mtime;
};

// Every entry below a case folder, by its path relative to it ("/" between
// folders), sorted.
class Tree {
 public:
  std::map<std::string, Node> nodes;

  // Expectations are built from a snapshot taken before the run.
  Tree& Move(const std::string& from, const std::string& to);  // bytes and time go along
  Tree& Copy(const std::string& from, const std::string& to);  // bytes and time copied
  Tree& AddFolder(const std::string& path);
  Tree& SetFile(const std::string& path, std::string bytes);  // time not compared
  Tree& SetLink(const std::string& path, std::string target);
  Tree& Remove(const std::string& path);
};

// Nothing lost, nothing added, nothing changed; the message lists every
// difference.
::testing::AssertionResult SameTree(const Tree& expected, const Tree& actual);

// ---- running the program ----

struct Invocation {
  std::vector<std::string> argv;  // the whole command: prefixes, program, arguments
  std::string cwd;                // host path
  std::vector<std::string> env;   // NAME=value, the whole environment
};

struct RunResult {
  int exitStatus = -1;  // exit code, or 128 + signal number
  bool timedOut = false;
  std::string out;
  std::string err;  // standard error, less what the error box reader took
  // The error box as observed: its title, a line break, then its text with
  // every CR LF as a line break (UTF-8). Empty when no box was shown.
  std::optional<std::string> errorBox;
  // Whatever the run reported that is neither its output nor its error box;
  // a sound run leaves this empty.
  std::string diagnostics;
};

// How the error box of a run is observed. Natively the box is written to
// standard error; the Windows build shows a real box, which a reader of
// Wine's relay trace recovers. Runner's constructor picks the reader that
// VELK_ERROR_BOX names; a new reader is added there.
class ErrorBoxReader {
 public:
  virtual ~ErrorBoxReader() = default;
  // May change the command before it runs (turn on a trace, name its file).
  virtual void Prepare(Invocation& invocation) { (void)invocation; }
  // Fills errorBox from what the finished run left behind. A reader whose
  // trace arrives on standard error takes it out of `err`, so that `err`
  // holds only what the program itself wrote, and puts anything else it does
  // not understand into `diagnostics`.
  virtual void Collect(const Invocation& invocation, RunResult& result) = 0;
};

// Reads the box from standard error: all of it is the box, and `err` is left
// empty.
class StandardErrorBoxReader : public ErrorBoxReader {
 public:
  void Collect(const Invocation& invocation, RunResult& result) override;
};

// Reads the box from Wine's relay trace, which the prefix narrows to
// user32.MessageBoxW (RelayInclude) and which arrives on standard error. The
// lines of the relay channel (Wine's own: "TID:Call ...", "TID:Ret  ...",
// "TID:Starting thread proc ...", "TID:trace:relay:...") are taken out of
// `err`; every other line stays there as the program's own. The box's owner
// must be none (00000000) and its flags MB_TASKMODAL | MB_ICONSTOP | MB_OK
// (00002010); the box must be shown at most once and the call must return.
// Whatever breaks these rules, or a text that the trace cut short, goes into
// `diagnostics`.
class RelayErrorBoxReader : public ErrorBoxReader {
 public:
  void Prepare(Invocation& invocation) override;  // turns the relay channel on
  void Collect(const Invocation& invocation, RunResult& result) override;
};

// A user that may not write what the case folder's owner may, and the words
// that run the program as that user (natively as root: setpriv; otherwise the
// test's own user and the runner's own words).
struct UnprivilegedUser {
  uid_t uid;
  gid_t gid;
  std::vector<std::string> prefix;  // replaces the runner prefix
  bool differsFromTest;             // the test process itself runs as someone else
};

struct RunOptions {
  std::string cwd;                                           // relative to the case folder
  std::vector<std::pair<std::string, std::string>> env;      // added or overriding
  std::vector<std::string> outerPrefix;                      // before the runner prefix (strace)
  std::optional<std::vector<std::string>> runnerPrefix;      // replaces the runner prefix
  int timeoutSeconds = 0;  // a run that could hang: killed after this (0: the runner's limit)
};

// The Unix locale of Wine's processes, unless a case says otherwise through
// RunOptions::env (LANG): it gives the ANSI code page 1252.
inline constexpr const char* kWineDefaultLang = "en_US.UTF-8";
// The Unix locale that gives the ANSI code page 932 (Shift-JIS).
inline constexpr const char* kWineJapaneseLang = "ja_JP.UTF-8";

class Runner {
 public:
  // The runner of this test process, read from the environment once.
  static const Runner& Get();

  bool WindowsPaths() const { return windowsPaths_; }
  const std::string& ExeSuffix() const { return exeSuffix_; }
  // Under Wine only: the Wine prefix (host path).
  const std::string& WinePrefix() const;

  // A host path as the program sees and reports it.
  std::string ProgramPath(const std::string& hostPath) const;
  // A relative path ("/" between folders) as it is handed to the program.
  std::string ProgramRelative(const std::string& relative) const;

  // Host path of a built executable ("Velkorane" or "Velkorith").
  std::string BuiltExecutable(const std::string& identity) const;

  // Why the cases that need an unprivileged user cannot run here, or the user.
  std::optional<UnprivilegedUser> Unprivileged(std::string& whyNot) const;

  // Runs `program` (host path) with `arguments` (already as the program sees
  // them) in `cwd` (host path).
  RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& cwd, const RunOptions& options) const;

  // Under Wine only: runs the command script at `batchHostPath` through
  // Wine's `cmd /c` in `cwd` (host path). Its lines reach the programs they
  // start unchanged, so a script can hand a program a command line that no
  // argv can carry.
  RunResult RunBatch(const std::string& batchHostPath, const std::string& cwd,
                     const RunOptions& options) const;

  // Under Wine only: a file of the Wine session's scratch folder (host path),
  // outside every case folder.
  std::string ScratchFile(const std::string& name) const;

 private:
  Runner();
  ~Runner();
  const support::WineSession& Wine() const;
  // Runs `command` after the runner's words (see Run).
  RunResult Start(std::vector<std::string> command, const std::string& cwd, const RunOptions& options) const;

  std::string binDir_;
  std::string exeSuffix_;
  std::vector<std::string> prefix_;
  bool windowsPaths_ = false;
  bool underWine_ = false;
  int timeoutSeconds_ = 120;
  std::unique_ptr<ErrorBoxReader> errorBox_;
  std::unique_ptr<support::WineSession> wine_;
  std::string wineFailure_;  // why the Wine session could not start
};

// Whether `user` may write the file or folder at `hostPath` (for a folder:
// create an entry in it). Tried for real, as that user.
bool CanWriteAs(const UnprivilegedUser& user, const std::string& hostPath);

// Makes `user` the owner of the entry at `hostPath` (nothing when the test
// itself runs as that user).
void GiveTo(const UnprivilegedUser& user, const std::string& hostPath);

// ---- one case ----

// A fresh temporary folder, removed afterwards unless VELK_KEEP is set.
class Case {
 public:
  Case();
  ~Case();
  Case(const Case&) = delete;
  Case& operator=(const Case&) = delete;

  const Runner& runner() const { return runner_; }
  const std::string& Root() const { return root_; }

  // Host path of an entry of the case folder ("" for the folder itself).
  std::string Host(const std::string& relative) const;
  // The same path as the program sees it (absolute).
  std::string Program(const std::string& relative) const;

  // Copies a built executable into the case folder (or its subfolder `folder`,
  // which must exist) as `baseName` plus the platform's suffix; later runs
  // start that copy.
  void PlaceExecutable(const std::string& identity, const std::string& baseName,
                       const std::string& folder = "");
  // File name of the placed executable, as the error box names it.
  std::string ExeFileName() const { return exeBaseName_ + runner_.ExeSuffix(); }
  // The placed executable, relative to the case folder.
  std::string ExeRelative() const { return exeFolder_ + ExeFileName(); }
  // The settings file beside it, as the program names it.
  std::string SettingsPath() const { return Program(exeFolder_ + "Velkorith.ini"); }

  void MakeFolder(const std::string& relative);
  // A file with these bytes, last written (and accessed) at `lastWrite`.
  void MakeFile(const std::string& relative, const std::string& bytes, std::time_t lastWrite);
  void SetLastWrite(const std::string& relative, std::time_t lastWrite);

  Tree Snapshot() const;

  RunResult Run(const std::vector<std::string>& arguments, const RunOptions& options = {}) const;

  // Under Wine only: starts the placed executable with exactly this text after
  // its quoted path on its command line (through a command script and
  // `cmd /c`), in `options.cwd`.
  RunResult RunCommandLine(const std::string& rawArguments, const RunOptions& options = {}) const;

 private:
  const Runner& runner_;
  std::string root_;
  std::string exeBaseName_;
  std::string exeFolder_;  // "" or "sub/"
};

// ---- expectations ----

// The error box of a failure: the fixed title, the kind and module line with
// an offset of eight upper-case hex digits, and the message closed by ".".
::testing::AssertionResult IsErrorBox(const std::optional<std::string>& observed,
                                      const std::string& kind, const std::string& module,
                                      const std::string& message);

// Exit status 0, nothing printed, no error box.
::testing::AssertionResult QuietSuccess(const RunResult& result);

// Exit status 1, nothing printed, this error box and nothing else.
::testing::AssertionResult FailedWith(const RunResult& result, const std::string& kind,
                                      const std::string& module, const std::string& message);

// "I/O エラー (code)", the message of a refused file action.
std::string IoErrorMessage(int code);

// The settings write failure's message for the settings file at `path`.
std::string CannotWriteMessage(const std::string& path);

// The settings read failure's message for the settings file at `path`.
std::string CannotReadMessage(const std::string& path);

// ---- settings file texts ----

// Lines joined, each ended by CR LF.
std::string Lines(const std::vector<std::string>& lines);

// The key prefix of a build: "Move" for Velkorane, "Copy" for Velkorith.
inline std::string KeyPrefixOf(const std::string& build) {
  return build == "Velkorane" ? "Move" : "Copy";
}

// The six key lines the tool writes with no option stored, for a key prefix
// ("Move" or "Copy"), in the order of writing.
std::vector<std::string> DefaultKeyLines(const std::string& keyPrefix);

// The settings file of a first run: the section and the six default lines.
std::string FirstRunSettings(const std::string& section, const std::string& keyPrefix);

// A section as the write-back creates it: the six default key lines of
// `keyPrefix`, each replaced by the line of `overrides` with the same key.
std::vector<std::string> NewSection(const std::string& section, const std::string& keyPrefix,
                                    const std::vector<std::string>& overrides);

// `section` holding `present` lines, then every default key line of
// `keyPrefix` whose key `present` lacks, as the write-back appends them.
std::vector<std::string> SectionWithDefaults(const std::string& section,
                                             const std::string& keyPrefix,
                                             const std::vector<std::string>& present);

// The forms a file may take when a section is added at its end: directly or
// after one blank line (which of the two is the store's choice).
std::vector<std::string> WithSectionAppended(const std::string& existing,
                                             const std::vector<std::string>& sectionLines);

// Bytes of `actual` equal one of `acceptable`.
::testing::AssertionResult OneOf(const std::vector<std::string>& acceptable,
                                 const std::optional<std::string>& actual);

// The bytes of the settings file in a snapshot, if there is one.
std::optional<std::string> SettingsBytes(const Tree& tree);

}  // namespace e2e
