// One case of the end-to-end suite: a fresh temporary folder with the
// executable under test, its files, and the runs in it.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "Run.h"
#include "Runner.h"
#include "Tree.h"

namespace e2e {

// Seconds since the epoch of a calendar time in UTC.
std::time_t UtcTime(int year, int month, int day, int hour, int minute, int second);

// 19 June 2004, 14:35:27 UTC: the stamp of most cases is 20040619.
inline const std::time_t kJune19 = UtcTime(2004, 6, 19, 14, 35, 27);

// The bytes of a test file, told apart by its name.
inline std::string BytesOf(const std::string& name) { return "bytes of " + name + "\n"; }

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
  // Natively: copies the helper program that reads pictures' capture times
  // beside the placed executable, where the tool looks for it first.
  void PlaceCaptureTimeHelper();
  // File name of the placed executable, as the error box names it.
  std::string ExeFileName() const { return exeBaseName_ + runner_.ExeSuffix(); }
  // The placed executable, relative to the case folder.
  std::string ExeRelative() const { return exeFolder_ + ExeFileName(); }
  // The settings file beside it, as the program names it.
  std::string SettingsPath() const { return Program(exeFolder_ + "Velkorith.ini"); }
  // The user's configuration folder of the native runs (XDG_CONFIG_HOME),
  // unless a case names another: ".config" of the case folder, made only when
  // the program needs it.
  std::string ConfigHome() const { return Host(".config"); }

  void MakeFolder(const std::string& relative);
  // A file with these bytes, last written (and accessed) at `lastWrite`.
  void MakeFile(const std::string& relative, const std::string& bytes, std::time_t lastWrite);
  void SetLastWrite(const std::string& relative, std::time_t lastWrite);

  Tree Snapshot() const { return SnapshotOf(root_); }

  RunResult Run(const std::vector<std::string>& arguments, const RunOptions& options = {}) const;
  // The same run's whole command, for a run started by hand (HandRun.h); of
  // the executable placed last, or of another one placed beside it.
  Invocation Prepare(const std::vector<std::string>& arguments, const RunOptions& options = {}) const;
  Invocation PrepareOf(const std::string& baseName, const std::vector<std::string>& arguments,
                       const RunOptions& options = {}) const;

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

}  // namespace e2e
