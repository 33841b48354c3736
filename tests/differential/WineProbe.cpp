#include "WineProbe.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

extern char** environ;

namespace differential {
namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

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

std::string ReadFileOrEmpty(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

bool OverriddenVariable(const char* entry) {
  static const char* const kNames[] = {"WINEPREFIX=", "WINEDEBUG=", "WINESERVER=", "WINELOADER=",
                                       "WINEDLLOVERRIDES=", "LANG=", "LC_", "LANGUAGE=",
                                       "DISPLAY=", "WAYLAND_DISPLAY="};
  for (const char* name : kNames) {
    if (std::strncmp(entry, name, std::strlen(name)) == 0) return true;
  }
  return false;
}

}  // namespace

std::string WindowsPath(const std::string& hostPath) {
  std::string path = "Z:" + hostPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

WineProbe::WineProbe() {
  probe_ = EnvOr("VELK_PROFILE_PROBE", "");
  if (probe_.empty() || access(probe_.c_str(), R_OK) != 0) {
    throw std::runtime_error("no profile probe at \"" + probe_ + "\" (VELK_PROFILE_PROBE)");
  }
  probe_ = std::filesystem::absolute(probe_).string();
  wine64_ = FindProgram("VELK_WINE64", {"wine64", "/usr/lib/wine/wine64"});
  wineserver_ = FindProgram("VELK_WINESERVER", {"wineserver", "/usr/lib/wine/wineserver"});

  std::string pattern = EnvOr("TMPDIR", "/tmp") + "/velk-differential-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  tempFolder_ = pattern;
  prefix_ = EnvOr("VELK_WINEPREFIX", "");
  if (prefix_.empty()) prefix_ = tempFolder_ + "/wineprefix";
  prefix_ = std::filesystem::absolute(prefix_).string();

  try {
    Start();
  } catch (...) {
    Stop();
    throw;
  }
}

void WineProbe::Start() {
  std::filesystem::create_directories(prefix_);
  std::string errorText;
  // A new prefix is set up before the persistent server starts: the server
  // saves the registry files only when it ends.
  if (!std::filesystem::exists(prefix_ + "/system.reg")) {
    RunWineProgram({wine64_, "wineboot", "-i"}, "en_US.UTF-8", errorText);
    std::string ignored;
    RunWineProgram({wineserver_, "-w"}, "en_US.UTF-8", ignored);
    if (!std::filesystem::exists(prefix_ + "/system.reg")) {
      throw std::runtime_error("wineboot could not set up " + prefix_ + ": " + errorText);
    }
  }
  // The server outlives each probe run, so that a run does not pay for its
  // start; should this process die before stopping it, it still ends a minute
  // after its last client. Status 2: a server already runs for this prefix; it
  // is used and left running.
  const int serverStatus = RunWineProgram({wineserver_, "-p60"}, "en_US.UTF-8", errorText);
  if (serverStatus != 0 && serverStatus != 2) {
    throw std::runtime_error("wineserver -p60 failed with status " + std::to_string(serverStatus) +
                             ": " + errorText);
  }
  serverStarted_ = serverStatus == 0;
}

WineProbe::~WineProbe() { Stop(); }

void WineProbe::Stop() {
  std::string errorText;
  if (serverStarted_) {
    RunWineProgram({wineserver_, "-k"}, "en_US.UTF-8", errorText);
    RunWineProgram({wineserver_, "-w"}, "en_US.UTF-8", errorText);
    serverStarted_ = false;
  }
  std::error_code ignored;
  if (!tempFolder_.empty()) std::filesystem::remove_all(tempFolder_, ignored);
  tempFolder_.clear();
}

std::vector<CaseResult> WineProbe::Run(const std::vector<Case>& cases, const std::string& lang) {
  const std::string ini = tempFolder_ + "/settings.ini";
  const std::string sequence = tempFolder_ + "/sequence.txt";
  const std::string result = tempFolder_ + "/result.txt";
  WriteFile(sequence, FormatCases(cases));
  std::filesystem::remove(result);

  std::string errorText;
  const int status = RunWineProgram(
      {wine64_, probe_, WindowsPath(ini), WindowsPath(sequence), WindowsPath(result)}, lang,
      errorText);
  if (status != 0) {
    throw std::runtime_error("profile_probe ended with status " + std::to_string(status) + ": " +
                             errorText);
  }
  std::vector<CaseResult> results = ParseResults(ReadFileOrEmpty(result));
  if (results.size() != cases.size()) {
    throw std::runtime_error("profile_probe reported " + std::to_string(results.size()) +
                             " cases of " + std::to_string(cases.size()));
  }
  return results;
}

int WineProbe::RunWineProgram(const std::vector<std::string>& argv, const std::string& lang,
                              std::string& errorText) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    if (!OverriddenVariable(*entry)) env.emplace_back(*entry);
  }
  env.push_back("WINEPREFIX=" + prefix_);
  env.push_back("WINEDEBUG=-all");
  env.push_back("WINESERVER=" + wineserver_);
  env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");  // no offer to install Mono or Gecko
  env.push_back("LANG=" + lang);

  std::vector<char*> argvPointers;
  for (const std::string& arg : argv) argvPointers.push_back(const_cast<char*>(arg.c_str()));
  argvPointers.push_back(nullptr);
  std::vector<char*> envPointers;
  for (const std::string& entry : env) envPointers.push_back(const_cast<char*>(entry.c_str()));
  envPointers.push_back(nullptr);

  const std::string errorPath = tempFolder_ + "/stderr.txt";
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int devNull = open("/dev/null", O_RDWR);
    const int errorFile = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (devNull >= 0) {
      dup2(devNull, 0);
      dup2(devNull, 1);
    }
    if (errorFile >= 0) dup2(errorFile, 2);
    execve(argvPointers[0], argvPointers.data(), envPointers.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  errorText = ReadFileOrEmpty(errorPath);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace differential
