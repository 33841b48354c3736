#include "Driver.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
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
  std::string shown = Shown(node.bytes);
  if (node.mtime) shown += " @" + std::to_string(node.mtime->first) + "." + std::to_string(node.mtime->second);
  return shown;
}

void SnapshotInto(const fs::path& root, const fs::path& folder, Tree& tree) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string relative = fs::relative(entry.path(), root).generic_string();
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
    } else {
      // Links and the like never come from the tool; show them as odd files.
      node.bytes = "<not a regular file>";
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
  return std::mktime(&tm);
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

// ---- runner ----

const Runner& Runner::Get() {
  static const Runner runner;
  return runner;
}

Runner::Runner() {
  binDir_ = EnvOr("VELK_BIN_DIR", VELK_DEFAULT_BIN_DIR);
  exeSuffix_ = EnvOr("VELK_EXE_SUFFIX", "");
  prefix_ = Words(EnvOr("VELK_RUNNER", ""));
  const std::string style = EnvOr("VELK_PATH_STYLE", "posix");
  if (style == "windows") windowsPaths_ = true;
  else if (style != "posix") throw std::runtime_error("VELK_PATH_STYLE must be posix or windows, not " + style);
  timeoutSeconds_ = std::stoi(EnvOr("VELK_TIMEOUT", "120"));
  const std::string reader = EnvOr("VELK_ERROR_BOX", "stderr");
  if (reader == "stderr") errorBox_ = std::make_unique<StandardErrorBoxReader>();
  else throw std::runtime_error("VELK_ERROR_BOX names an unknown reader: " + reader);
}

std::string Runner::ProgramPath(const std::string& hostPath) const {
  if (!windowsPaths_) return hostPath;
  std::string mapped = hostPath;
  for (char& c : mapped)
    if (c == '/') c = '\\';
  return hostPath.starts_with("/") ? "Z:" + mapped : mapped;
}

std::string Runner::ProgramRelative(const std::string& relative) const {
  return ProgramPath(relative);
}

std::string Runner::BuiltExecutable(const std::string& identity) const {
  return binDir_ + "/" + identity + exeSuffix_;
}

std::optional<UnprivilegedUser> Runner::Unprivileged(std::string& whyNot) const {
  if (geteuid() != 0) return UnprivilegedUser{getuid(), getgid(), prefix_, false};
  if (!windowsPaths_) {
    // Root may write anything: run the program as nobody instead.
    return UnprivilegedUser{65534, 65534,
                            {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                            true};
  }
  const std::string runner = EnvOr("VELK_UNPRIVILEGED_RUNNER", "");
  const std::string uid = EnvOr("VELK_UNPRIVILEGED_UID", "");
  const std::string gid = EnvOr("VELK_UNPRIVILEGED_GID", uid);
  if (runner.empty() || uid.empty()) {
    whyNot = "the test runs as root and VELK_UNPRIVILEGED_RUNNER / VELK_UNPRIVILEGED_UID do not say "
             "how this runner starts the program as an unprivileged user";
    return std::nullopt;
  }
  return UnprivilegedUser{static_cast<uid_t>(std::stoul(uid)), static_cast<gid_t>(std::stoul(gid)),
                          Words(runner), true};
}

RunResult Runner::Run(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& cwd, const RunOptions& options) const {
  Invocation invocation;
  invocation.cwd = cwd;
  for (const auto& word : options.outerPrefix) invocation.argv.push_back(word);
  for (const auto& word : options.runnerPrefix ? *options.runnerPrefix : prefix_) invocation.argv.push_back(word);
  invocation.argv.push_back(program);
  for (const auto& argument : arguments) invocation.argv.push_back(argument);

  // The child's environment is the test's, with TZ fixed, plus the case's own.
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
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

  int outPipe[2], errPipe[2];
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) Fail("pipe");
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    setpgid(0, 0);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    dup2(outPipe[1], 1);
    dup2(errPipe[1], 2);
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
  close(outPipe[1]);
  close(errPipe[1]);

  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds_);
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int openCount = 2;
  while (openCount > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      kill(-pid, SIGKILL);
      break;
    }
    for (auto& fd : fds) fd.revents = 0;
    const int ready = poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) Fail("poll");
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --openCount;
      }
    }
  }
  for (auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

void Case::PlaceExecutable(const std::string& identity, const std::string& baseName) {
  const std::string built = runner_.BuiltExecutable(identity);
  const std::string placed = Host(baseName + runner_.ExeSuffix());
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
  return runner_.Run(Host(exeBaseName_ + runner_.ExeSuffix()), arguments, Host(options.cwd), options);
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
