/*
 * Builds one runner for the process from environment variables and turns each requested run into
 * an Invocation: the case's outer prefix, the runner's own words, the program with its arguments,
 * and a rebuilt environment. Run and RunBatch go through Start, which builds that Invocation, runs
 * it with RunProcess under the time limit and hands the raw result to Collect, where the error box
 * reader adds what it observed. Prepare and Collect split the same path for callers that start the
 * process themselves, and Collect passes the Invocation back to the reader. Under Wine, a session
 * that failed to start makes each later Wine() call throw with the stored reason.
 */
#include "Runner.h"

#include <filesystem>

#include <unistd.h>

#include <map>
#include <stdexcept>

#include "Environment.h"
#include "Subprocess.h"
#include "WineSession.h"

extern char** environ;

namespace e2e {

const Runner& Runner::Get() {
  // A function-local static is built once, on the first call; if the constructor throws (say
  // VELK_RUNNER=wsl), the exception reaches the caller and the next call tries again.
  static const Runner runner;
  return runner;
}

Runner::Runner() {
  binDir_ = support::EnvOr("VELK_BIN_DIR", VELK_DEFAULT_BIN_DIR);
  const std::string runner = support::EnvOr("VELK_RUNNER", "native");
  if (runner != "native" && runner != "wine") {
    throw std::runtime_error("VELK_RUNNER must be native or wine, not " + runner);
  }
  underWine_ = runner == "wine";
  windowsPaths_ = underWine_;
  exeSuffix_ = underWine_ ? ".exe" : "";
  // std::stoi throws on a value with no leading number and stops at the first non-digit, so
  // "12abc" gives a 12-second limit.
  timeoutSeconds_ = std::stoi(support::EnvOr("VELK_TIMEOUT", "120"));
  if (underWine_) errorBox_ = std::make_unique<RelayErrorBoxReader>();
  else errorBox_ = std::make_unique<StandardErrorBoxReader>();
  if (underWine_) {
    // A session that cannot start fails every case that runs a program, each
    // with the reason; it is not tried again.
    try {
      wine_ = std::make_unique<support::WineSession>("velk-wine");
      // These words go before every program unless a case's RunOptions::runnerPrefix replaces
      // them.
      prefix_ = wine_->Loader();
    } catch (const std::exception& e) {
      wineFailure_ = e.what();
    }
  }
}

Runner::~Runner() = default;

const support::WineSession& Runner::Wine() const {
  if (!underWine_) throw std::logic_error("this runner does not run programs under Wine");
  if (!wine_) throw std::runtime_error("the Wine session could not start: " + wineFailure_);
  return *wine_;
}

const std::string& Runner::WinePrefix() const { return Wine().Prefix(); }

std::string Runner::ScratchFile(const std::string& name) const { return Wine().Scratch() + "/" + name; }

std::string Runner::AppDataFolder() const {
  // The prefix has one user of its own besides Public: the one it runs as.
  const std::filesystem::path users = std::filesystem::path(Wine().Prefix()) / "drive_c" / "users";
  std::error_code error;
  // With the error_code overload, a users folder that cannot be listed yields no entries, so the
  // lookup ends in the throw below.
  for (const auto& entry : std::filesystem::directory_iterator(users, error)) {
    if (entry.path().filename() == "Public") continue;
    const std::filesystem::path roaming = entry.path() / "AppData" / "Roaming";
    if (std::filesystem::is_directory(roaming, error)) return roaming.string();
  }
  throw std::runtime_error("no user's AppData\\Roaming in the Wine prefix " + Wine().Prefix());
}

std::string Runner::ProgramPath(const std::string& hostPath) const {
  return windowsPaths_ ? support::WindowsPath(hostPath) : hostPath;
}

std::string Runner::ProgramRelative(const std::string& relative) const {
  return ProgramPath(relative);
}

std::string Runner::BuiltExecutable(const std::string& identity) const {
  return binDir_ + "/" + identity + exeSuffix_;
}

std::optional<UnprivilegedUser> Runner::Unprivileged(std::string& whyNot) const {
  // Not root: the current user runs the program with the runner's usual words, so under Wine the
  // loader stays in front.
  if (geteuid() != 0) return UnprivilegedUser{getuid(), getgid(), prefix_, false};
  if (!underWine_) {
    // Root may write anything: run the program as nobody instead.
    return UnprivilegedUser{65534, 65534,
                            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                            true};
  }
  // Wine's server and prefix belong to one user, so under Wine the whole test
  // process runs as the unprivileged user.
  whyNot = "the Wine suite runs as root, through which Wine writes what is read-only; start it "
           "through tests/e2e/run-unprivileged.sh, as CTest does";
  return std::nullopt;
}

RunResult Runner::Run(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& cwd, const RunOptions& options) const {
  std::vector<std::string> argv = {program};
  for (const auto& argument : arguments) argv.push_back(argument);
  return Start(std::move(argv), cwd, options);
}

RunResult Runner::RunBatch(const std::string& batchHostPath, const std::string& cwd,
                           const RunOptions& options) const {
  // Called only for its throw: a logic_error natively, or a runtime_error with the reason when the
  // session failed.
  Wine();
  return Start({"cmd", "/c", support::WindowsPath(batchHostPath)}, cwd, options);
}

Invocation Runner::InvocationOf(std::vector<std::string> command, const std::string& cwd,
                                const RunOptions& options) const {
  Invocation invocation;
  invocation.cwd = cwd;
  for (const auto& word : options.outerPrefix) invocation.argv.push_back(word);
  // Checked before wine_ is dereferenced below, so a failed session throws instead of reaching a
  // null pointer.
  if (underWine_) Wine();  // fails here when the session could not start
  // A runnerPrefix replaces prefix_ as a whole rather than adding to it; natively prefix_ is
  // empty, so the setpriv words become the only ones.
  for (const auto& word : options.runnerPrefix ? *options.runnerPrefix : prefix_) invocation.argv.push_back(word);
  for (auto& word : command) invocation.argv.push_back(std::move(word));

  // The child's environment: the test's (under Wine: as the Wine session
  // makes it, in the default locale), with TZ fixed and, natively, the
  // locale fixed as Wine's is, plus the case's own.
  std::map<std::string, std::string> env;
  std::vector<std::string> base;
  if (underWine_) {
    base = wine_->Environment(kWineDefaultLang);
  } else {
    for (char** entry = environ; *entry; ++entry) base.emplace_back(*entry);
  }
  for (const auto& text : base) {
    const auto eq = text.find('=');
    // Entries without '=' are dropped, and a repeated name keeps its last value; the map also
    // sorts the names, so the child's environment is in alphabetical order.
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  env["TZ"] = "UTC";
  if (!underWine_) {
    for (auto it = env.begin(); it != env.end();) {
      // erase returns the following iterator, so every LANG and LC_* entry (LC_CTYPE, LC_MESSAGES)
      // is removed, and LC_ALL alone decides the locale.
      it = it->first == "LANG" || it->first.starts_with("LC_") ? env.erase(it) : std::next(it);
    }
    env["LC_ALL"] = kNativeLocale;
  }
  // The case's own variables come last and win, even over TZ and LC_ALL.
  for (const auto& [name, value] : options.env) env[name] = value;
  for (const auto& [name, value] : env) invocation.env.push_back(name + "=" + value);

  // Runs after argv and env are complete, so the reader can add to the finished command.
  errorBox_->Prepare(invocation);
  return invocation;
}

Invocation Runner::Prepare(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& cwd, const RunOptions& options) const {
  std::vector<std::string> command = {program};
  for (const auto& argument : arguments) command.push_back(argument);
  return InvocationOf(std::move(command), cwd, options);
}

RunResult Runner::Collect(const Invocation& invocation, const support::ProcessResult& run) const {
  RunResult result;
  result.exitStatus = run.exitStatus;
  result.timedOut = run.timedOut;
  result.out = run.out;
  result.err = run.err;
  errorBox_->Collect(invocation, result);
  return result;
}

RunResult Runner::Start(std::vector<std::string> command, const std::string& cwd,
                        const RunOptions& options) const {
  const Invocation invocation = InvocationOf(std::move(command), cwd, options);
  const support::ProcessResult run =
      support::RunProcess({invocation.argv, invocation.env, invocation.cwd, TimeoutOf(options)});
  return Collect(invocation, run);
}

}  // namespace e2e
