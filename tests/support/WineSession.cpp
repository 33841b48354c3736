#include "WineSession.h"

#include "Environment.h"
#include "Subprocess.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace support {
namespace {

bool IsExecutable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// The first of `names` found: a name with a "/" as it is, any other on PATH.
std::string FindProgram(const char* envName, std::initializer_list<const char*> names) {
  if (const char* chosen = std::getenv(envName); chosen && *chosen) return chosen;
  const std::string path = EnvOr("PATH", "/usr/bin:/bin");
  for (const char* name : names) {
    if (std::strchr(name, '/')) {
      if (IsExecutable(name)) return name;
      continue;
    }
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = path.find(':', start);
      const std::string folder = path.substr(start, end - start);
      const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
      if (IsExecutable(candidate)) return candidate;
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  throw std::runtime_error(std::string("cannot find ") + *names.begin() + " (set " + envName + ")");
}

// Variables of the test's own environment that would change what Wine does.
bool OverriddenVariable(const std::string& entry) {
  static const char* const kNames[] = {"WINEPREFIX=", "WINEDEBUG=", "WINESERVER=", "WINELOADER=",
                                       "WINEDLLOVERRIDES=", "WINEARCH=", "LANG=", "LC_",
                                       "LANGUAGE=", "DISPLAY=", "WAYLAND_DISPLAY="};
  for (const char* name : kNames) {
    if (entry.compare(0, std::strlen(name), name) == 0) return true;
  }
  return false;
}

// Sets NAME=value in `env`, replacing an entry of that name.
void SetVariable(std::vector<std::string>& env, const std::string& name, const std::string& value) {
  for (std::string& entry : env) {
    if (entry.compare(0, name.size() + 1, name + "=") == 0) {
      entry = name + "=" + value;
      return;
    }
  }
  env.push_back(name + "=" + value);
}

const std::vector<std::string> kRelayIncludeAdd = {
    "reg", "add", "HKCU\\Software\\Wine\\Debug", "/v", "RelayInclude", "/t", "REG_SZ",
    "/d",  "user32.MessageBoxW", "/f"};

// The loader's words (WineSession::Loader): setarch's "-R" where it works
// here; a container may refuse the change of personality.
std::vector<std::string> LoaderOf(const std::string& wine64) {
  ProcessRun probe;
  probe.argv = {"setarch", "-R", "true"};
  for (char** entry = environ; *entry; ++entry) probe.env.emplace_back(*entry);
  probe.timeoutSeconds = 30;
  if (RunProcess(probe).exitStatus == 0) return {"setarch", "-R", wine64};
  return {wine64};
}

std::vector<std::string> Joined(const std::vector<std::string>& first, std::vector<std::string> rest) {
  rest.insert(rest.begin(), first.begin(), first.end());
  return rest;
}

}  // namespace

std::string WindowsPath(const std::string& hostPath) {
  std::string path = hostPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return hostPath.starts_with("/") ? "Z:" + path : path;
}

WineSession::WineSession(const std::string& stem) {
  loader_ = LoaderOf(FindProgram("VELK_WINE64", {"wine64", "/usr/lib/wine/wine64"}));
  wineserver_ = FindProgram("VELK_WINESERVER", {"wineserver", "/usr/lib/wine/wineserver"});

  // Kept short: the relay trace cuts long texts, and paths below this folder
  // appear in the error box's text.
  std::string pattern = EnvOr("TMPDIR", "/tmp") + "/" + stem + "-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    throw std::runtime_error("cannot make a temporary folder " + pattern + ": " + std::strerror(errno));
  }
  scratch_ = pattern;
  prefix_ = EnvOr("VELK_WINEPREFIX", scratch_ + "/prefix");
  prefix_ = std::filesystem::absolute(prefix_).lexically_normal().string();
  try {
    Start();
  } catch (...) {
    Stop();
    throw;
  }
}

WineSession::~WineSession() { Stop(); }

void WineSession::Start() {
  std::filesystem::create_directories(prefix_);
  std::string errorText;
  // A new prefix is set up, and the error box's relay trace configured, before
  // the persistent server starts: a server saves the registry only when it ends.
  if (!std::filesystem::exists(prefix_ + "/system.reg")) {
    RunToEnd(Joined(loader_, {"wineboot", "-i"}), "en_US.UTF-8", errorText);
    std::string more;
    RunToEnd(Joined(loader_, kRelayIncludeAdd), "en_US.UTF-8", more);
    errorText += more;
    RunToEnd({wineserver_, "-w"}, "en_US.UTF-8", more);
    if (!std::filesystem::exists(prefix_ + "/system.reg")) {
      throw std::runtime_error("wineboot could not set up " + prefix_ + ": " + errorText);
    }
  }
  // The server outlives each run; should this process die before stopping it,
  // it still ends a minute after its last client. Status 2: a server already
  // runs for this prefix; it is used and left running.
  const int serverStatus = RunToEnd({wineserver_, "-p60"}, "en_US.UTF-8", errorText);
  if (serverStatus != 0 && serverStatus != 2) {
    throw std::runtime_error("wineserver -p60 failed with status " + std::to_string(serverStatus) +
                             ": " + errorText);
  }
  serverStarted_ = serverStatus == 0;

  // A kept prefix made elsewhere may lack the relay setting; the running
  // server takes it at once.
  if (ReadFileOrEmpty(prefix_ + "/user.reg").find("\"RelayInclude\"=\"user32.MessageBoxW\"") ==
      std::string::npos) {
    if (RunToEnd(Joined(loader_, kRelayIncludeAdd), "en_US.UTF-8", errorText) != 0) {
      throw std::runtime_error("cannot set RelayInclude in " + prefix_ + ": " + errorText);
    }
  }

  // One program run starts the prefix's services, so that they hang on to
  // this run's output files and not to those of a test; its trace shows that
  // the relay channel is narrowed to the error box.
  const int warmStatus =
      RunToEnd(Joined(loader_, {"cmd", "/c", "exit", "7"}), "en_US.UTF-8", errorText, "-all,+relay");
  if (warmStatus != 7) {
    throw std::runtime_error("a first program under Wine ended with status " +
                             std::to_string(warmStatus) + " instead of 7: " + errorText.substr(0, 2000));
  }
  if (errorText.find(kRelayIncludeLine) == std::string::npos) {
    throw std::runtime_error("the relay trace is not narrowed to user32.MessageBoxW in " + prefix_ +
                             ": " + errorText.substr(0, 2000));
  }
}

void WineSession::Stop() {
  std::string errorText;
  if (serverStarted_) {
    RunToEnd({wineserver_, "-k"}, "en_US.UTF-8", errorText);
    RunToEnd({wineserver_, "-w"}, "en_US.UTF-8", errorText);
    serverStarted_ = false;
  }
  std::error_code ignored;
  if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ignored);
  scratch_.clear();
}

std::vector<std::string> WineSession::Environment(const std::string& lang) const {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    if (!OverriddenVariable(*entry)) env.emplace_back(*entry);
  }
  SetVariable(env, "WINEPREFIX", prefix_);
  SetVariable(env, "WINEDEBUG", "-all");
  SetVariable(env, "WINESERVER", wineserver_);
  SetVariable(env, "WINEDLLOVERRIDES", "mscoree,mshtml=");  // no offer to install Mono or Gecko
  SetVariable(env, "LANG", lang);
  return env;
}

int WineSession::RunToEnd(const std::vector<std::string>& argv, const std::string& lang,
                          std::string& errorText, const std::string& debugChannels) const {
  ProcessRun run;
  run.argv = argv;
  run.env = Environment(lang);
  SetVariable(run.env, "WINEDEBUG", debugChannels);
  const ProcessResult result = RunProcess(run);
  errorText = result.err;
  return result.exitStatus;
}

}  // namespace support
