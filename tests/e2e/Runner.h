// The runner of a test process: how the programs under test are started and
// observed. One choice, made by the environment, and all the rest follows:
//   VELK_RUNNER      "native" (the default): the native build, POSIX paths, no
//                    suffix, the error box on standard error; "wine": the
//                    Windows build under Wine, in one Wine session for the whole
//                    test process (support::WineSession: a private prefix, a
//                    persistent wineserver, stopped at the end), Windows paths
//                    (an absolute /a/b is Z:\a\b), the ".exe" suffix, the error
//                    box read from Wine's relay trace
//   VELK_BIN_DIR     folder of the built executables (default: the native build)
//   VELK_KEEP        when set, case folders are kept and their paths printed
//   VELK_TIMEOUT     seconds a run may take before it is killed (default 120)
//
// Under Wine the whole test process must run as a user that may not write what
// another user owns (root may, through Wine), so that the read-only cases are
// real: run-unprivileged.sh starts it so when started as root.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ErrorBoxReader.h"
#include "Privilege.h"
#include "Run.h"

namespace support {
class WineSession;
struct ProcessResult;
}

namespace e2e {

// The Unix locale of Wine's processes, unless a case says otherwise through
// RunOptions::env (LANG): it gives the ANSI code page 1252.
inline constexpr const char* kWineDefaultLang = "en_US.UTF-8";
// The native programs' locale, unless a case says otherwise (LC_ALL): the
// same for every run, whatever the test process was started with.
inline constexpr const char* kNativeLocale = "C.UTF-8";
// The Unix locale that gives the ANSI code page 932 (Shift-JIS).
inline constexpr const char* kWineJapaneseLang = "ja_JP.UTF-8";

class Runner {
 public:
  // The runner of this test process, read from the environment once.
  static const Runner& Get();

  // The Windows build under Wine: Windows paths, the ".exe" suffix, the box
  // read from the relay trace. Natively: POSIX paths, no suffix, the box on
  // standard error.
  bool UnderWine() const { return underWine_; }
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

  // The whole command of a run as Run would start it (the runner's words,
  // the environment, what the error box reader needs), for a run that the
  // caller starts by hand; Collect then makes its result a run's result.
  Invocation Prepare(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& cwd, const RunOptions& options) const;
  RunResult Collect(const Invocation& invocation, const support::ProcessResult& run) const;
  // The time limit of a run with `options`.
  int TimeoutOf(const RunOptions& options) const {
    return options.timeoutSeconds > 0 ? options.timeoutSeconds : timeoutSeconds_;
  }

  // Under Wine only: runs the command script at `batchHostPath` through
  // Wine's `cmd /c` in `cwd` (host path). Its lines reach the programs they
  // start unchanged, so a script can hand a program a command line that no
  // argv can carry.
  RunResult RunBatch(const std::string& batchHostPath, const std::string& cwd,
                     const RunOptions& options) const;

  // Under Wine only: a file of the Wine session's scratch folder (host path),
  // outside every case folder.
  std::string ScratchFile(const std::string& name) const;

  // Under Wine only: the host path of the user's %APPDATA% in the prefix,
  // where the settings go when the executable's folder refuses them.
  std::string AppDataFolder() const;

 private:
  Runner();
  ~Runner();
  const support::WineSession& Wine() const;
  // Runs `command` after the runner's words (see Run).
  RunResult Start(std::vector<std::string> command, const std::string& cwd, const RunOptions& options) const;
  Invocation InvocationOf(std::vector<std::string> command, const std::string& cwd, const RunOptions& options) const;

  std::string binDir_;
  std::string exeSuffix_;
  std::vector<std::string> prefix_;  // words before the program (Wine's loader)
  bool windowsPaths_ = false;
  bool underWine_ = false;
  int timeoutSeconds_ = 120;
  std::unique_ptr<ErrorBoxReader> errorBox_;
  std::unique_ptr<support::WineSession> wine_;
  std::string wineFailure_;  // why the Wine session could not start
};

}  // namespace e2e
