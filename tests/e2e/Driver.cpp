#include "Driver.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "WineSession.h"

extern char** environ;

namespace fs = std::filesystem;

namespace e2e {

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : fallback;
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A short, printable rendering of some bytes for failure messages.
std::string Shown(const std::string& bytes) {
  std::string shown = "\"";
  const std::size_t limit = 200;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') shown += "\\r";
    else if (c == '\n') shown += "\\n";
    else if (c == '"') shown += "\\\"";
    else if (c == '\\') shown += "\\\\";
    else if (c < 0x20 || c == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += hex;
    } else shown += static_cast<char>(c);
  }
  shown += "\"";
  if (bytes.size() > limit) shown += "... (" + std::to_string(bytes.size()) + " bytes)";
  return shown;
}

std::string ShownNode(const Node& node) {
  if (node.isFolder) return "<folder>";
  if (node.linkTarget) return "<link to " + Shown(*node.linkTarget) + ">";
  if (node.isSpecial) return "<neither file, folder nor link>";
  std::string shown = Shown(node.bytes);
  if (node.mtime) shown += " @" + std::to_string(node.mtime->first) + "." + std::to_string(node.mtime->second);
  return shown;
}

void SnapshotInto(const fs::path& root, const fs::path& folder, Tree& tree) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string relative = entry.path().lexically_relative(root).generic_string();  // links unresolved
    struct stat st {};
    if (lstat(entry.path().c_str(), &st) != 0) Fail("lstat " + entry.path().string());
    Node node;
    if (S_ISDIR(st.st_mode)) {
      node.isFolder = true;
      tree.nodes[relative] = node;
      SnapshotInto(root, entry.path(), tree);
    } else if (S_ISREG(st.st_mode)) {
      node.bytes = ReadWholeFile(entry.path());
      node.mtime = std::make_pair(static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec);
      tree.nodes[relative] = node;
    } else if (S_ISLNK(st.st_mode)) {
      node.linkTarget = fs::read_symlink(entry.path()).string();
      tree.nodes[relative] = node;
    } else {
      node.isSpecial = true;
      tree.nodes[relative] = node;
    }
  }
}

// Makes every folder below `path` writable again so that it can be removed.
void Unlock(const fs::path& path) {
  std::error_code ignored;
  ::chmod(path.c_str(), 0700);
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0700);
  }
}

}  // namespace

// ---- times ----

std::time_t UtcTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = 0;
  return timegm(&tm);  // whatever TZ says, also before main has set it
}

// ---- folder trees ----

Tree& Tree::Move(const std::string& from, const std::string& to) {
  auto it = nodes.find(from);
  if (it == nodes.end()) {
    ADD_FAILURE() << "expectation moves " << from << ", which the case lacks";
    return *this;
  }
  if (nodes.count(to)) ADD_FAILURE() << "expectation moves onto " << to << ", which exists";
  Node node = it->second;
  nodes.erase(it);
  nodes[to] = node;
  return *this;
}

Tree& Tree::Copy(const std::string& from, const std::string& to) {
  auto it = nodes.find(from);
  if (it == nodes.end()) {
    ADD_FAILURE() << "expectation copies " << from << ", which the case lacks";
    return *this;
  }
  if (nodes.count(to)) ADD_FAILURE() << "expectation copies onto " << to << ", which exists";
  nodes[to] = it->second;
  return *this;
}

Tree& Tree::AddFolder(const std::string& path) {
  Node node;
  node.isFolder = true;
  nodes[path] = node;
  return *this;
}

Tree& Tree::SetFile(const std::string& path, std::string bytes) {
  Node node;
  node.bytes = std::move(bytes);
  nodes[path] = node;
  return *this;
}

Tree& Tree::SetLink(const std::string& path, std::string target) {
  Node node;
  node.linkTarget = std::move(target);
  nodes[path] = node;
  return *this;
}

Tree& Tree::Remove(const std::string& path) {
  nodes.erase(path);
  return *this;
}

::testing::AssertionResult SameTree(const Tree& expected, const Tree& actual) {
  std::set<std::string> paths;
  for (const auto& [path, node] : expected.nodes) paths.insert(path);
  for (const auto& [path, node] : actual.nodes) paths.insert(path);
  std::ostringstream differences;
  for (const auto& path : paths) {
    auto e = expected.nodes.find(path);
    auto a = actual.nodes.find(path);
    if (a == actual.nodes.end()) {
      differences << "\n  missing:    " << path << " " << ShownNode(e->second);
    } else if (e == expected.nodes.end()) {
      differences << "\n  unexpected: " << path << " " << ShownNode(a->second);
    } else if (e->second.isFolder != a->second.isFolder || e->second.bytes != a->second.bytes ||
               e->second.linkTarget != a->second.linkTarget || e->second.isSpecial != a->second.isSpecial ||
               (e->second.mtime && e->second.mtime != a->second.mtime)) {
      differences << "\n  changed:    " << path << "\n    expected " << ShownNode(e->second)
                  << "\n    actual   " << ShownNode(a->second);
    }
  }
  if (differences.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the folder differs from the expectation:" << differences.str();
}

// ---- error box readers ----

void StandardErrorBoxReader::Collect(const Invocation&, RunResult& result) {
  // All of standard error is the box.
  if (!result.err.empty()) result.errorBox = std::move(result.err);
  result.err.clear();
}

namespace {

void SetEnvironmentEntry(std::vector<std::string>& env, const std::string& name, const std::string& value) {
  for (auto& entry : env) {
    if (entry.starts_with(name + "=")) {
      entry = name + "=" + value;
      return;
    }
  }
  env.push_back(name + "=" + value);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A line of Wine's relay channel: a thread id of hex digits, a colon, and one
// of the forms that channel writes.
bool IsRelayLine(std::string_view line, std::string_view& threadId, std::string_view& rest) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon < 4 || colon > 8) return false;
  for (std::size_t i = 0; i < colon; ++i)
    if (!IsHex(line[i])) return false;
  threadId = line.substr(0, colon);
  rest = line.substr(colon + 1);
  for (std::string_view form : {"Call ", "Ret  ", "Starting thread proc ", "trace:relay:"})
    if (rest.starts_with(form)) return true;
  return false;
}

bool TakeHex(std::string_view& s, unsigned long long& value) {
  std::size_t n = 0;
  value = 0;
  while (n < s.size() && IsHex(s[n]) && n < 16) {
    const char c = s[n];
    value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    ++n;
  }
  if (n == 0) return false;
  s.remove_prefix(n);
  return true;
}

bool TakeText(std::string_view& s, std::string_view text) {
  if (!s.starts_with(text)) return false;
  s.remove_prefix(text.size());
  return true;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One wide-string argument as the relay trace shows it: its address, then
// L"..." with \\ \" \n \r \t and \xxxx (a UTF-16 unit in hex) as escapes, and
// "..." after the closing quote when the trace cut the text short. Decoded to
// UTF-8; false with `error` set when the form is broken.
bool TakeWideArgument(std::string_view& s, std::string& utf8, bool& cut, std::string& error) {
  unsigned long long address = 0;
  if (!TakeHex(s, address) || !TakeText(s, " L\"")) {
    error = "a text argument without its L\"...\" form";
    return false;
  }
  std::u16string units;
  for (;;) {
    if (s.empty()) {
      error = "a text argument without its closing quote";
      return false;
    }
    const char c = s.front();
    s.remove_prefix(1);
    if (c == '"') break;
    if (c != '\\') {
      units += static_cast<char16_t>(static_cast<unsigned char>(c));
      continue;
    }
    if (s.empty()) {
      error = "a text argument ending in a lone backslash";
      return false;
    }
    const char e = s.front();
    if (e == '\\' || e == '"') units += static_cast<char16_t>(e);
    else if (e == 'n') units += u'\n';
    else if (e == 'r') units += u'\r';
    else if (e == 't') units += u'\t';
    else {
      if (s.size() < 4 || !IsHex(s[0]) || !IsHex(s[1]) || !IsHex(s[2]) || !IsHex(s[3])) {
        error = "an unknown escape in a text argument";
        return false;
      }
      std::string_view hex = s.substr(0, 4);
      unsigned long long unit = 0;
      TakeHex(hex, unit);
      units += static_cast<char16_t>(unit);
      s.remove_prefix(4);
      continue;
    }
    s.remove_prefix(1);
  }
  cut = TakeText(s, "...");
  utf8.clear();
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      AppendUtf8(utf8, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      error = "a text argument holding a lone surrogate";
      return false;
    } else {
      AppendUtf8(utf8, u);
    }
  }
  return true;
}

struct BoxCall {
  std::string threadId;
  unsigned long long owner = 0;
  std::string text;   // UTF-8, line breaks as the program gave them
  std::string title;  // UTF-8
  bool cut = false;
  unsigned long long flags = 0;
};

// The arguments of "Call user32.MessageBoxW(owner,text,title,flags) ret=...".
bool ParseBoxCall(std::string_view s, BoxCall& call, std::string& error) {
  bool textCut = false, titleCut = false;
  const bool ok = TakeHex(s, call.owner) && TakeText(s, ",") && TakeWideArgument(s, call.text, textCut, error) &&
                  TakeText(s, ",") && TakeWideArgument(s, call.title, titleCut, error) && TakeText(s, ",") &&
                  TakeHex(s, call.flags) && TakeText(s, ") ret=");
  if (!ok && error.empty()) error = "the arguments are not owner, text, title and flags";
  call.cut = textCut || titleCut;
  return ok;
}

}  // namespace

void RelayErrorBoxReader::Prepare(Invocation& invocation) {
  SetEnvironmentEntry(invocation.env, "WINEDEBUG", "-all,+relay");
}

void RelayErrorBoxReader::Collect(const Invocation&, RunResult& result) {
  std::string programOutput;
  std::vector<BoxCall> calls;
  std::set<std::string> returned;  // threads whose MessageBoxW call returned
  std::ostringstream problems;
  std::size_t start = 0;
  while (start < result.err.size()) {
    std::size_t end = result.err.find('\n', start);
    const bool complete = end != std::string::npos;
    if (!complete) end = result.err.size();
    const std::string_view line(result.err.data() + start, end - start);
    std::string_view threadId, rest;
    if (!IsRelayLine(line, threadId, rest)) {
      programOutput.append(line);
      if (complete) programOutput += '\n';
    } else if (rest.starts_with("Call user32.MessageBoxW(")) {
      BoxCall call;
      call.threadId = threadId;
      std::string error;
      if (ParseBoxCall(rest.substr(std::strlen("Call user32.MessageBoxW(")), call, error)) {
        calls.push_back(std::move(call));
      } else {
        problems << "unreadable MessageBoxW call (" << error << "): " << line << "\n";
      }
    } else if (rest.starts_with("Ret  user32.MessageBoxW(")) {
      returned.insert(std::string(threadId));
    }
    start = end + 1;
  }
  result.err = std::move(programOutput);

  if (calls.size() > 1) problems << "the error box was shown " << calls.size() << " times\n";
  if (!calls.empty()) {
    const BoxCall& call = calls.front();
    // As the native build writes it: the title, a line break, the text with
    // every CR LF as a line break.
    std::string box = call.title + "\n";
    for (std::size_t i = 0; i < call.text.size(); ++i) {
      if (call.text[i] == '\r' && i + 1 < call.text.size() && call.text[i + 1] == '\n') {
        box += '\n';
        ++i;
      } else {
        if (call.text[i] == '\r' || call.text[i] == '\n') problems << "the box's text holds a line break other than CR LF\n";
        box += call.text[i];
      }
    }
    result.errorBox = std::move(box);
    if (call.owner != 0) problems << "the box has an owner window: " << std::hex << call.owner << std::dec << "\n";
    if (call.flags != 0x2010) {
      char flags[32];
      std::snprintf(flags, sizeof flags, "%08llX", call.flags);
      problems << "the box's flags are " << flags << ", not 00002010 (MB_TASKMODAL | MB_ICONSTOP | MB_OK)\n";
    }
    if (call.cut) problems << "the relay trace cut the box's text short: keep TMPDIR short\n";
    if (!returned.count(call.threadId)) problems << "MessageBoxW never returned\n";
  }
  result.diagnostics += problems.str();
}

// ---- runner ----

const Runner& Runner::Get() {
  static const Runner runner;
  return runner;
}

Runner::Runner() {
  binDir_ = EnvOr("VELK_BIN_DIR", VELK_DEFAULT_BIN_DIR);
  const std::string runner = EnvOr("VELK_RUNNER", "");
  underWine_ = runner == "wine";
  if (!underWine_) prefix_ = Words(runner);
  exeSuffix_ = EnvOr("VELK_EXE_SUFFIX", underWine_ ? ".exe" : "");
  const std::string style = EnvOr("VELK_PATH_STYLE", underWine_ ? "windows" : "posix");
  if (style == "windows") windowsPaths_ = true;
  else if (style != "posix") throw std::runtime_error("VELK_PATH_STYLE must be posix or windows, not " + style);
  timeoutSeconds_ = std::stoi(EnvOr("VELK_TIMEOUT", "120"));
  const std::string reader = EnvOr("VELK_ERROR_BOX", underWine_ ? "relay" : "stderr");
  if (reader == "stderr") errorBox_ = std::make_unique<StandardErrorBoxReader>();
  else if (reader == "relay") errorBox_ = std::make_unique<RelayErrorBoxReader>();
  else throw std::runtime_error("VELK_ERROR_BOX names an unknown reader: " + reader);
  if (underWine_) {
    // A session that cannot start fails every case that runs a program, each
    // with the reason; it is not tried again.
    try {
      wine_ = std::make_unique<support::WineSession>("velk-wine");
      prefix_ = {wine_->Wine64()};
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
  Wine();
  return Start({"cmd", "/c", support::WindowsPath(batchHostPath)}, cwd, options);
}

namespace {

// Output of a run: an unnamed file, not a pipe. Wine starts helper processes
// (the desktop, services) that inherit the run's output and may outlive it;
// the run is over when its own process ends, and what they write later lands
// in this run's file, never in a later one.
int OutputFile(const char* name) {
  const int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) Fail("memfd_create");
  return fd;
}

std::string ReadOutputFile(int fd) {
  std::string bytes;
  char buffer[65536];
  for (off_t offset = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return bytes;
}

}  // namespace

RunResult Runner::Start(std::vector<std::string> command, const std::string& cwd,
                        const RunOptions& options) const {
  Invocation invocation;
  invocation.cwd = cwd;
  for (const auto& word : options.outerPrefix) invocation.argv.push_back(word);
  if (underWine_) Wine();  // fails here when the session could not start
  for (const auto& word : options.runnerPrefix ? *options.runnerPrefix : prefix_) invocation.argv.push_back(word);
  for (auto& word : command) invocation.argv.push_back(std::move(word));

  // The child's environment: the test's (under Wine: as the Wine session
  // makes it, in the default locale), with TZ fixed, plus the case's own.
  std::map<std::string, std::string> env;
  std::vector<std::string> base;
  if (underWine_) {
    base = wine_->Environment(kWineDefaultLang);
  } else {
    for (char** entry = environ; *entry; ++entry) base.emplace_back(*entry);
  }
  for (const auto& text : base) {
    const auto eq = text.find('=');
    if (eq != std::string::npos) env[text.substr(0, eq)] = text.substr(eq + 1);
  }
  env["TZ"] = "UTC";
  for (const auto& [name, value] : options.env) env[name] = value;
  for (const auto& [name, value] : env) invocation.env.push_back(name + "=" + value);

  errorBox_->Prepare(invocation);

  std::vector<char*> argv, envp;
  for (auto& word : invocation.argv) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto& entry : invocation.env) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const int outFile = OutputFile("e2e-stdout");
  const int errFile = OutputFile("e2e-stderr");
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    setpgid(0, 0);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    dup2(outFile, 1);
    dup2(errFile, 2);
    if (chdir(invocation.cwd.c_str()) != 0) {
      const char message[] = "e2e driver: cannot enter the current folder\n";
      (void)!write(2, message, sizeof message - 1);
      _exit(126);
    }
    environ = envp.data();
    execvp(argv[0], argv.data());
    const char message[] = "e2e driver: cannot start the program\n";
    (void)!write(2, message, sizeof message - 1);
    _exit(127);
  }

  RunResult result;
  const int limit = options.timeoutSeconds > 0 ? options.timeoutSeconds : timeoutSeconds_;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) Fail("waitpid");
    if (std::chrono::steady_clock::now() >= deadline) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadOutputFile(outFile);
  result.err = ReadOutputFile(errFile);
  close(outFile);
  close(errFile);
  errorBox_->Collect(invocation, result);
  return result;
}

bool CanWriteAs(const UnprivilegedUser& user, const std::string& hostPath) {
  struct stat st {};
  if (stat(hostPath.c_str(), &st) != 0) Fail("stat " + hostPath);
  const bool folder = S_ISDIR(st.st_mode);
  auto attempt = [&]() -> bool {
    if (folder) {
      const std::string probe = hostPath + "/.e2e-write-probe";
      const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
      if (fd < 0) return false;
      close(fd);
      unlink(probe.c_str());
      return true;
    }
    const int fd = open(hostPath.c_str(), O_WRONLY);
    if (fd < 0) return false;
    close(fd);
    return true;
  };
  if (!user.differsFromTest) return attempt();
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    if (setgroups(0, nullptr) != 0 || setresgid(user.gid, user.gid, user.gid) != 0 ||
        setresuid(user.uid, user.uid, user.uid) != 0)
      _exit(2);
    _exit(attempt() ? 0 : 1);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
    throw std::runtime_error("could not take on the unprivileged user to probe " + hostPath);
  return WEXITSTATUS(status) == 0;
}

void GiveTo(const UnprivilegedUser& user, const std::string& hostPath) {
  if (!user.differsFromTest) return;
  if (lchown(hostPath.c_str(), user.uid, user.gid) != 0) Fail("chown " + hostPath);
}

// ---- one case ----

Case::Case() : runner_(Runner::Get()) {
  std::string base = EnvOr("TMPDIR", "");
  if (base.empty()) base = "/tmp";
  std::string pattern = base + "/velk-e2e-XXXXXX";
  if (!mkdtemp(pattern.data())) Fail("mkdtemp in " + base);
  // The program reports its own folder with links resolved; so must we.
  char* real = realpath(pattern.c_str(), nullptr);
  if (!real) Fail("realpath " + pattern);
  root_ = real;
  std::free(real);
}

Case::~Case() {
  if (std::getenv("VELK_KEEP")) {
    std::cerr << "[ kept     ] " << root_ << "\n";
    return;
  }
  Unlock(root_);
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

std::string Case::Host(const std::string& relative) const {
  return relative.empty() ? root_ : root_ + "/" + relative;
}

std::string Case::Program(const std::string& relative) const { return runner_.ProgramPath(Host(relative)); }

void Case::PlaceExecutable(const std::string& identity, const std::string& baseName, const std::string& folder) {
  const std::string built = runner_.BuiltExecutable(identity);
  exeFolder_ = folder.empty() ? "" : folder + "/";
  const std::string placed = Host(exeFolder_ + baseName + runner_.ExeSuffix());
  std::error_code error;
  fs::copy_file(built, placed, fs::copy_options::overwrite_existing, error);
  if (error) throw std::runtime_error("cannot copy " + built + " to " + placed + ": " + error.message());
  if (::chmod(placed.c_str(), 0755) != 0) Fail("chmod " + placed);
  exeBaseName_ = baseName;
}

void Case::MakeFolder(const std::string& relative) {
  std::error_code error;
  fs::create_directories(Host(relative), error);
  if (error) throw std::runtime_error("cannot create " + Host(relative) + ": " + error.message());
}

void Case::MakeFile(const std::string& relative, const std::string& bytes, std::time_t lastWrite) {
  const std::string path = Host(relative);
  const auto slash = relative.rfind('/');
  if (slash != std::string::npos) MakeFolder(relative.substr(0, slash));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  SetLastWrite(relative, lastWrite);
}

void Case::SetLastWrite(const std::string& relative, std::time_t lastWrite) {
  const std::string path = Host(relative);
  const timespec times[2] = {{lastWrite, 0}, {lastWrite, 0}};
  if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) Fail("utimensat " + path);
}

Tree Case::Snapshot() const {
  Tree tree;
  SnapshotInto(root_, root_, tree);
  return tree;
}

RunResult Case::Run(const std::vector<std::string>& arguments, const RunOptions& options) const {
  if (exeBaseName_.empty()) throw std::runtime_error("no executable placed in the case folder");
  return runner_.Run(Host(ExeRelative()), arguments, Host(options.cwd), options);
}

RunResult Case::RunCommandLine(const std::string& rawArguments, const RunOptions& options) const {
  if (exeBaseName_.empty()) throw std::runtime_error("no executable placed in the case folder");
  // "@" keeps cmd from echoing the line to standard output.
  const std::string script = runner_.ScratchFile("run.cmd");
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << "@\"" << Program(ExeRelative()) << "\" " << rawArguments << "\r\n";
    if (!out.flush()) throw std::runtime_error("cannot write " + script);
  }
  return runner_.RunBatch(script, Host(options.cwd), options);
}

// ---- expectations ----

namespace {

const std::string kTitle = "アプリケーション エラー";

std::string Describe(const RunResult& result) {
  std::ostringstream text;
  text << "exit status " << result.exitStatus << (result.timedOut ? " (killed: timed out)" : "")
       << "\n  stdout: " << Shown(result.out) << "\n  stderr: " << Shown(result.err);
  if (result.errorBox) text << "\n  error box: " << Shown(*result.errorBox);
  if (!result.diagnostics.empty()) text << "\n  diagnostics: " << Shown(result.diagnostics);
  return text.str();
}

}  // namespace

::testing::AssertionResult IsErrorBox(const std::optional<std::string>& observed, const std::string& kind,
                                      const std::string& module, const std::string& message) {
  if (!observed) return ::testing::AssertionFailure() << "no error box was shown";
  const std::string& box = *observed;
  const std::string head = kTitle + "\n" + kind + " がモジュール " + module + " の ";
  const std::string tail = " で発生しました。\n" + message + ".\n";
  bool matches = box.size() == head.size() + 8 + tail.size() && box.starts_with(head) && box.ends_with(tail);
  if (matches) {
    for (std::size_t i = head.size(); i < head.size() + 8; ++i) {
      const char c = box[i];
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) matches = false;
    }
  }
  if (matches) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "error box differs:\n  expected " << Shown(head + "XXXXXXXX" + tail)
                                       << "\n  actual   " << Shown(box)
                                       << "\n  (XXXXXXXX: eight upper-case hex digits)";
}

::testing::AssertionResult QuietSuccess(const RunResult& result) {
  if (result.exitStatus == 0 && !result.timedOut && result.out.empty() && !result.errorBox &&
      result.err.empty() && result.diagnostics.empty())
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected a quiet run with exit status 0, got " << Describe(result);
}

::testing::AssertionResult FailedWith(const RunResult& result, const std::string& kind, const std::string& module,
                                      const std::string& message) {
  if (result.exitStatus != 1 || result.timedOut || !result.out.empty() || !result.err.empty() ||
      !result.diagnostics.empty())
    return ::testing::AssertionFailure() << "expected exit status 1 with an error box only, got " << Describe(result);
  return IsErrorBox(result.errorBox, kind, module, message);
}

std::string IoErrorMessage(int code) { return "I/O エラー (" + std::to_string(code) + ")"; }

std::string CannotWriteMessage(const std::string& path) { return path + " に書き込めません"; }

std::string CannotReadMessage(const std::string& path) { return path + " を読み込めません"; }

// ---- settings file texts ----

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return text;
}

std::vector<std::string> DefaultKeyLines(const std::string& keyPrefix) {
  return {keyPrefix + "StampType=\"yyyymmdd\"",      keyPrefix + "StampCharacter=\"_\"",
          keyPrefix + "SeparatorNoCharacter=\"-\"", keyPrefix + "Prefix=0",
          keyPrefix + "OriginalFileName=0",         keyPrefix + "MoveFolder=\"\""};
}

std::string FirstRunSettings(const std::string& section, const std::string& keyPrefix) {
  std::vector<std::string> lines = {"[" + section + "]"};
  for (const auto& line : DefaultKeyLines(keyPrefix)) lines.push_back(line);
  return Lines(lines);
}

std::vector<std::string> NewSection(const std::string& section, const std::string& keyPrefix,
                                    const std::vector<std::string>& overrides) {
  std::vector<std::string> lines = {"[" + section + "]"};
  for (const auto& line : DefaultKeyLines(keyPrefix)) {
    const std::string key = line.substr(0, line.find('=') + 1);
    std::string chosen = line;
    for (const auto& override : overrides)
      if (override.starts_with(key)) chosen = override;
    lines.push_back(chosen);
  }
  return lines;
}

std::vector<std::string> SectionWithDefaults(const std::string& section, const std::string& keyPrefix,
                                             const std::vector<std::string>& present) {
  std::vector<std::string> lines = {"[" + section + "]"};
  for (const auto& line : present) lines.push_back(line);
  for (const auto& line : DefaultKeyLines(keyPrefix)) {
    const std::string key = line.substr(0, line.find('=') + 1);
    bool found = false;
    for (const auto& have : present) found = found || have.starts_with(key);
    if (!found) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> WithSectionAppended(const std::string& existing,
                                             const std::vector<std::string>& sectionLines) {
  return {existing + Lines(sectionLines), existing + "\r\n" + Lines(sectionLines)};
}

::testing::AssertionResult OneOf(const std::vector<std::string>& acceptable, const std::optional<std::string>& actual) {
  if (actual) {
    for (const auto& bytes : acceptable)
      if (bytes == *actual) return ::testing::AssertionSuccess();
  }
  auto failure = ::testing::AssertionFailure();
  failure << "settings file differs:\n  actual   " << (actual ? Shown(*actual) : std::string("<none>"));
  for (const auto& bytes : acceptable) failure << "\n  expected " << Shown(bytes);
  return failure;
}

std::optional<std::string> SettingsBytes(const Tree& tree) {
  auto it = tree.nodes.find("Velkorith.ini");
  if (it == tree.nodes.end() || it->second.isFolder) return std::nullopt;
  return it->second.bytes;
}

}  // namespace e2e
