// The native executables killed at random moments and raced by a rival
// process: a copy or a settings rewrite stopped by SIGKILL leaves the old
// state or the new one and never a half, and a name that another process
// takes at the last moment is never replaced.
//
// The random choices come from a generator whose seed is printed;
// VELK_CRASH_SEED=<number> repeats them.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Driver.h"

extern char** environ;

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

bool UnderWine() { return Runner::Get().UnderWine(); }

std::uint32_t Seed(const std::string& test) {
  std::uint32_t seed = 0;
  if (const char* given = std::getenv("VELK_CRASH_SEED")) {
    seed = static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10));
  } else {
    seed = std::random_device{}();
  }
  std::cout << "[ seed     ] " << test << ": VELK_CRASH_SEED=" << seed << std::endl;
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  return seed;
}

long long Microseconds(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

// The names in a folder, "." and ".." left out.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) {
    ADD_FAILURE() << "cannot list " << folder << ": " << std::strerror(errno);
    return names;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(dir);
  return names;
}

std::string Listed(const std::set<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return "{" + text + "}";
}

// Fills `buffer` from `fd` unless the file ends first; the bytes read.
std::size_t ReadFully(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, buffer + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::optional<std::string> Contents(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[1 << 14];
  for (std::size_t n; (n = ReadFully(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
  ::close(fd);
  return bytes;
}

// What tells a large file's copy from a partial or a stale one without
// holding its bytes.
struct Fingerprint {
  long long size = 0;
  std::uint64_t hash = 0;
  long long mtimeSeconds = 0;
  long mtimeNanoseconds = 0;
  unsigned mode = 0;  // permission bits

  bool operator==(const Fingerprint&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Fingerprint& f) {
  return os << f.size << " bytes, hash " << std::hex << f.hash << std::dec << ", written " << f.mtimeSeconds << "."
            << f.mtimeNanoseconds << ", mode " << std::oct << f.mode << std::dec;
}

std::optional<Fingerprint> FingerprintOf(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  Fingerprint f;
  f.size = st.st_size;
  f.mtimeSeconds = st.st_mtim.tv_sec;
  f.mtimeNanoseconds = st.st_mtim.tv_nsec;
  f.mode = st.st_mode & 07777;
  std::vector<std::uint64_t> words(1 << 17);
  std::uint64_t hash = 0xcbf29ce484222325ull;
  long long total = 0;
  for (;;) {
    const std::size_t n = ReadFully(fd, reinterpret_cast<char*>(words.data()), words.size() * 8);
    if (n == 0) break;
    total += static_cast<long long>(n);
    if (n % 8 != 0) std::memset(reinterpret_cast<char*>(words.data()) + n, 0, 8 - n % 8);
    for (std::size_t i = 0; i < (n + 7) / 8; ++i) {
      hash = (hash ^ words[i]) * 0x100000001b3ull;
      hash ^= hash >> 29;
    }
  }
  ::close(fd);
  f.hash = hash ^ static_cast<std::uint64_t>(total);
  if (total != f.size) f.size = -1;  // changed while read
  return f;
}

// Whether process `pid` holds open an unnamed file made in `folder`: the
// copy in progress (the system names it "<folder>/#<inode> (deleted)").
bool HoldsUnnamedFile(pid_t pid, const std::string& folder) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (!dir) return false;
  bool holds = false;
  while (const dirent* entry = ::readdir(dir)) {
    char target[4096];
    const ssize_t n = ::readlinkat(::dirfd(dir), entry->d_name, target, sizeof target - 1);
    if (n <= 0) continue;
    const std::string named(target, static_cast<std::size_t>(n));
    if (named.starts_with(folder + "/#") && named.ends_with(" (deleted)")) holds = true;
  }
  ::closedir(dir);
  return holds;
}

// A run of the case's placed executable, started by hand so that it can be
// killed at a chosen moment: in the case folder, with the test's environment
// and TZ=UTC, standard output and error caught together.
class HandRun {
 public:
  struct Outcome {
    bool killed = false;  // SIGKILL ended it
    int exitStatus = -1;  // when it ended by itself
    std::string output;
    Clock::duration took{};
  };

  HandRun(const Case& folder, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {folder.Host(folder.ExeRelative())};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
      if (!std::string_view(*entry).starts_with("TZ=")) env.emplace_back(*entry);
    }
    env.emplace_back("TZ=UTC");
    std::vector<char*> argv, envp;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const std::string cwd = folder.Root();

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2");
    started_ = Clock::now();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      const int devNull = ::open("/dev/null", O_RDONLY);
      if (devNull >= 0) ::dup2(devNull, 0);
      ::dup2(fds[1], 1);
      ::dup2(fds[1], 2);
      if (::chdir(cwd.c_str()) == 0) ::execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    ::close(fds[1]);
    output_ = fds[0];
  }

  HandRun(const HandRun&) = delete;
  HandRun& operator=(const HandRun&) = delete;

  ~HandRun() {
    if (!reaped_) {
      ::kill(pid_, SIGKILL);
      Reap();
    }
    ::close(output_);
  }

  pid_t Pid() const { return pid_; }
  Clock::time_point Started() const { return started_; }

  Outcome Wait() { return Reap(); }

  // SIGKILL unless it has ended already, then reaped.
  Outcome Kill() {
    ::kill(pid_, SIGKILL);
    return Reap();
  }

 private:
  Outcome Reap() {
    Outcome outcome;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    outcome.took = Clock::now() - started_;
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    char buffer[4096];
    for (ssize_t n; (n = ::read(output_, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      outcome.output.append(buffer, static_cast<std::size_t>(n));
    }
    return outcome;
  }

  pid_t pid_ = -1;
  int output_ = -1;
  bool reaped_ = false;
  Clock::time_point started_;
};

// ---- a copy killed at random moments ----

constexpr std::size_t kBigSize = std::size_t{64} << 20;
constexpr int kCopyKills = 300;
constexpr auto kCopyBudget = std::chrono::seconds(25);

void MakeBigFile(const std::string& path, std::mt19937& random) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::mt19937_64 bytes(random());
  std::vector<std::uint64_t> chunk(1 << 17);
  for (std::size_t written = 0; written < kBigSize; written += chunk.size() * 8) {
    for (auto& word : chunk) word = bytes();
    ASSERT_EQ(static_cast<ssize_t>(chunk.size() * 8), ::write(fd, chunk.data(), chunk.size() * 8));
  }
  ::close(fd);
}

// Killed anywhere, the copy build leaves its copy whole under the dated name
// or leaves nothing: the copy is an unnamed file until it is complete. (On a
// file system without unnamed files it takes a named temporary file, which
// is what a kill would leave there.)
TEST(KilledCopy, WholeOrNothing) {
  if (UnderWine()) GTEST_SKIP() << "SIGKILL and unnamed files of the POSIX build";
  std::mt19937 random(Seed("KilledCopy"));
  Case folder;
  folder.PlaceExecutable("Velkorith", "Velkorith");
  // Nothing to write back: the settings file is not what this case kills.
  const std::string settings = FirstRunSettings("Velkorith", "Copy");
  folder.MakeFile("Velkorith.ini", settings, kJune19);
  {
    const int probe = ::open(folder.Root().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    ASSERT_GE(probe, 0) << "the case folder's file system offers no unnamed files (" << std::strerror(errno)
                        << "); a kill there leaves the named temporary file";
    ::close(probe);
  }
  ASSERT_NO_FATAL_FAILURE(MakeBigFile(folder.Host("big.bin"), random));
  folder.SetLastWrite("big.bin", kJune19);
  const std::optional<Fingerprint> source = FingerprintOf(folder.Host("big.bin"));
  ASSERT_TRUE(source);
  const std::set<std::string> before = Entries(folder.Root());
  const std::string dated = folder.Host("big_20040619.bin");
  const std::vector<std::string> arguments = {folder.Program("big.bin")};

  // Runs left alone tell how long a copy takes; the middle one of three counts.
  std::vector<Clock::duration> took;
  for (int i = 0; i < 3; ++i) {
    HandRun run(folder, arguments);
    const HandRun::Outcome outcome = run.Wait();
    ASSERT_FALSE(outcome.killed);
    ASSERT_EQ(0, outcome.exitStatus) << outcome.output;
    ASSERT_EQ("", outcome.output);
    ASSERT_EQ(source, FingerprintOf(dated));
    ASSERT_EQ(0, ::unlink(dated.c_str()));
    took.push_back(outcome.took);
  }
  std::sort(took.begin(), took.end());
  const Clock::duration whole = took[1];
  std::uniform_int_distribution<long long> delay(0, Microseconds(whole));

  int kills = 0, midCopy = 0, complete = 0, finished = 0;
  const auto deadline = Clock::now() + kCopyBudget;
  while (kills < kCopyKills && Clock::now() < deadline) {
    const long long at = delay(random);
    HandRun run(folder, arguments);
    std::this_thread::sleep_until(run.Started() + std::chrono::microseconds(at));
    const bool copying = HoldsUnnamedFile(run.Pid(), folder.Root());
    const HandRun::Outcome outcome = run.Kill();
    const std::string when = "killed " + std::to_string(at) + " µs after the start";
    if (outcome.killed) {
      ++kills;
      midCopy += copying;
    } else {
      ++finished;
      ASSERT_EQ(0, outcome.exitStatus) << outcome.output;
      ASSERT_EQ("", outcome.output);
    }

    std::set<std::string> now = Entries(folder.Root());
    if (now.erase("big_20040619.bin")) {
      ++complete;
      ASSERT_EQ(source, FingerprintOf(dated)) << "a partial copy under the dated name, " << when;
      ASSERT_EQ(0, ::unlink(dated.c_str()));
    }
    ASSERT_EQ(before, now) << "entries left behind, " << when;
    ASSERT_EQ(settings, Contents(folder.Host("Velkorith.ini")));
    struct stat st {};
    ASSERT_EQ(0, ::stat(folder.Host("big.bin").c_str(), &st));
    ASSERT_EQ(source->size, st.st_size);
    ASSERT_EQ(source->mtimeSeconds, st.st_mtim.tv_sec);
  }
  EXPECT_EQ(source, FingerprintOf(folder.Host("big.bin"))) << "the source changed";
  std::cout << "[ kills    ] a copy of " << Microseconds(whole) / 1000 << " ms: " << kills << " kills (" << midCopy
            << " with the unnamed copy open), " << complete << " copies complete, " << finished
            << " runs ended before the kill" << std::endl;
  RecordProperty("kills", kills);
  // Delays over the whole run put most kills inside the copy; none there
  // would mean this case tested nothing.
  EXPECT_GT(midCopy, 0) << "no kill caught the copy in progress";
}

// ---- a settings rewrite killed at random moments ----

constexpr int kSettingsKills = 300;
constexpr auto kSettingsBudget = std::chrono::seconds(12);

bool IsSettingsTemporary(const std::string& name) {
  const std::string head = ".Velkorith.ini.", tail = ".tmp";
  if (!name.starts_with(head) || !name.ends_with(tail) || name.size() <= head.size() + tail.size()) return false;
  const std::string middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  const auto dash = middle.find('-');
  if (dash == std::string::npos || dash == 0 || dash + 1 == middle.size()) return false;
  for (std::size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return false;
  }
  return true;
}

// Killed anywhere, the move build leaves the settings file with its old
// bytes or its new ones, since it is replaced whole by a rename; a kill may
// leave the temporary file beside it, which holds part of the new bytes.
TEST(KilledSettingsRewrite, OldOrNew) {
  if (UnderWine()) GTEST_SKIP() << "SIGKILL of the POSIX build";
  std::mt19937 random(Seed("KilledSettingsRewrite"));
  Case folder;
  folder.PlaceExecutable("Velkorane", "Velkorane");
  const std::string newBytes = FirstRunSettings("Velkorane", "Move");
  const std::string lastLine = "MoveMoveFolder=\"\"\r\n";
  ASSERT_TRUE(newBytes.ends_with(lastLine));
  // One key missing: exactly one write-back.
  const std::string oldBytes = newBytes.substr(0, newBytes.size() - lastLine.size());
  const std::string settings = folder.Host("Velkorith.ini");
  folder.MakeFile("Velkorith.ini", oldBytes, kJune19);
  folder.MakeFile("data/report.txt", BytesOf("report.txt"), kJune19);
  const std::set<std::string> before = Entries(folder.Root());
  const std::string source = folder.Host("data/report.txt");
  const std::string stamped = folder.Host("data/report_20040619.txt");
  const std::vector<std::string> arguments = {folder.Program("data/report.txt")};

  // Before every run: the file back under its name, the key missing again.
  const auto reset = [&] {
    if (::access(stamped.c_str(), F_OK) == 0 && ::rename(stamped.c_str(), source.c_str()) != 0)
      ADD_FAILURE() << "cannot put the file back: " << std::strerror(errno);
    folder.MakeFile("Velkorith.ini", oldBytes, kJune19);
  };
  std::vector<Clock::duration> took;
  for (int i = 0; i < 3; ++i) {
    reset();
    HandRun run(folder, arguments);
    const HandRun::Outcome outcome = run.Wait();
    ASSERT_FALSE(outcome.killed);
    ASSERT_EQ(0, outcome.exitStatus) << outcome.output;
    ASSERT_EQ("", outcome.output);
    ASSERT_EQ(newBytes, Contents(settings));
    ASSERT_EQ(before, Entries(folder.Root()));
    ASSERT_EQ(std::set<std::string>{"report_20040619.txt"}, Entries(folder.Host("data")));
    took.push_back(outcome.took);
  }
  std::sort(took.begin(), took.end());
  const Clock::duration whole = took[1];
  std::uniform_int_distribution<long long> delay(0, Microseconds(whole));

  int kills = 0, keptOld = 0, leftTemporary = 0, finished = 0;
  const auto deadline = Clock::now() + kSettingsBudget;
  while (kills < kSettingsKills && Clock::now() < deadline) {
    reset();
    const long long at = delay(random);
    HandRun run(folder, arguments);
    std::this_thread::sleep_until(run.Started() + std::chrono::microseconds(at));
    const HandRun::Outcome outcome = run.Kill();
    const std::string when = "killed " + std::to_string(at) + " µs after the start";
    if (outcome.killed) {
      ++kills;
    } else {
      ++finished;
      ASSERT_EQ(0, outcome.exitStatus) << outcome.output;
      ASSERT_EQ("", outcome.output);
    }

    const std::optional<std::string> now = Contents(settings);
    ASSERT_TRUE(now == oldBytes || now == newBytes)
        << "the settings file holds neither its old nor its new bytes, " << when << ": "
        << ::testing::PrintToString(now);
    if (outcome.killed && now == oldBytes) ++keptOld;
    std::set<std::string> entries = Entries(folder.Root());
    std::vector<std::string> temporaries;
    for (const auto& name : entries) {
      if (IsSettingsTemporary(name)) temporaries.push_back(name);
    }
    for (const auto& name : temporaries) {
      EXPECT_TRUE(name.starts_with(".Velkorith.ini." + std::to_string(run.Pid()) + "-")) << name << ", " << when;
      const std::optional<std::string> bytes = Contents(folder.Host(name));
      ASSERT_TRUE(bytes && newBytes.starts_with(*bytes)) << name << " holds " << ::testing::PrintToString(bytes);
      ASSERT_EQ(0, ::unlink(folder.Host(name).c_str()));
      entries.erase(name);
    }
    ASSERT_LE(temporaries.size(), 1u) << "one write-back made several temporary files, " << when;
    if (!outcome.killed) {
      ASSERT_EQ(newBytes, now) << "a run that ended by itself";
      ASSERT_TRUE(temporaries.empty()) << "a run that ended by itself left " << temporaries.front();
    }
    leftTemporary += !temporaries.empty();
    ASSERT_EQ(before, entries) << "entries left behind, " << when;
    const std::set<std::string> data = Entries(folder.Host("data"));
    ASSERT_TRUE(data == std::set<std::string>{"report.txt"} || data == std::set<std::string>{"report_20040619.txt"})
        << Listed(data) << ", " << when;
    const std::string file = *data.begin();
    ASSERT_EQ(BytesOf("report.txt"), Contents(folder.Host("data/" + file)));
    // The options are written back before the file is stamped.
    if (file == "report_20040619.txt") {
      ASSERT_EQ(newBytes, now) << "stamped before the write-back, " << when;
    }
  }
  std::cout << "[ kills    ] a run of " << Microseconds(whole) << " µs: " << kills << " kills (" << keptOld
            << " kept the old settings, " << leftTemporary << " left a temporary file), " << finished
            << " runs ended before the kill" << std::endl;
  RecordProperty("kills", kills);
  RecordProperty("kills_leaving_a_temporary", leftTemporary);
  EXPECT_GT(keptOld, 0) << "no kill came before the write-back";
  EXPECT_GT(kills - keptOld, 0) << "no kill came after the write-back";
}

// ---- a rival creating the names the tool is about to take ----

constexpr int kRaceFiles = 50;
constexpr int kRaceIterations = 2500;  // files handed to the tool, per build
constexpr int kRaceLosses = 10;        // and runs that lost a race
constexpr auto kRaceBudget = std::chrono::seconds(14);

std::string RaceSource(int i) { return "s" + std::to_string(i) + ".txt"; }

// The dated name and its numbered forms: s7_20040619.txt, s7_20040619-01.txt, ...
std::string RaceTarget(int i, int number) {
  std::string suffix;
  if (number > 0) suffix = (number < 10 ? "-0" : "-") + std::to_string(number);
  return "s" + std::to_string(i) + "_20040619" + suffix + ".txt";
}

std::string RivalBytes(const std::string& name) { return "competitor " + name + "\n"; }

// The source whose dated name (or numbered form) `name` is, or -1.
int SourceOfTarget(const std::string& name) {
  if (!name.starts_with("s") || !name.ends_with(".txt")) return -1;
  const auto underscore = name.find('_');
  if (underscore == std::string::npos || underscore < 2) return -1;
  for (std::size_t i = 1; i < underscore; ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
  }
  const int source = std::atoi(name.substr(1, underscore - 1).c_str());
  if (source >= kRaceFiles) return -1;
  const std::string stem = "_20040619";
  std::string rest = name.substr(underscore, name.size() - underscore - 4);
  if (!rest.starts_with(stem)) return -1;
  rest = rest.substr(stem.size());
  if (rest.empty()) return source;
  if (rest.size() < 3 || rest[0] != '-') return -1;
  for (std::size_t i = 1; i < rest.size(); ++i) {
    if (rest[i] < '0' || rest[i] > '9') return -1;
  }
  return RaceTarget(source, std::atoi(rest.c_str() + 1)) == name ? source : -1;
}

// The rival, a child process. At the source the tool is at, it creates the
// name the tool would take next, up to a few times at random moments, then
// waits until the tool's own name for that source appears and goes on to
// the next. It contends for a share of the sources, drawn anew for every
// run, so that some runs end early in a lost race and others go through.
// Each name is logged once its bytes are written.
[[noreturn]] void Compete(const std::string& folder, const std::string& logPath, std::uint32_t seed,
                          const std::atomic<int>* stop) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (dir < 0 || log < 0) _exit(2);
  std::mt19937 random(seed);
  const double share = std::pow(150.0, -std::uniform_real_distribution<double>(0, 1)(random));  // 1/150 .. 1
  std::bernoulli_distribution contends(share);
  std::uniform_int_distribution<int> takes(1, 10), pause(0, 40);
  for (int i = 0; i < kRaceFiles && !stop->load(); ++i) {
    const int limit = contends(random) ? takes(random) : 0;
    for (int number = 0; !stop->load();) {
      const std::string name = RaceTarget(i, number);
      if (number >= limit) {
        // The tool takes the lowest free number: this one, once it is through.
        if (::faccessat(dir, name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) break;
        continue;
      }
      const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0 && errno == EEXIST) break;  // the tool's: it is past this source
      if (fd < 0) _exit(3);
      const std::string bytes = RivalBytes(name);
      const std::string line = name + "\n";
      if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::close(fd) != 0 ||
          ::write(log, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        _exit(4);
      ++number;
      const auto until = Clock::now() + std::chrono::microseconds(pause(random));
      while (Clock::now() < until) {
      }
    }
  }
  _exit(0);
}

// The rival started and, however the round ends, stopped and reaped.
class Rival {
 public:
  Rival(const std::string& folder, const std::string& log, std::uint32_t seed) {
    void* shared = ::mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) throw std::runtime_error("mmap");
    stop_ = new (shared) std::atomic<int>(0);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
      try {
        Compete(folder, log, seed, stop_);
      } catch (...) {
      }
      _exit(5);
    }
  }
  Rival(const Rival&) = delete;
  Rival& operator=(const Rival&) = delete;
  ~Rival() {
    Stop();
    ::munmap(stop_, sizeof(std::atomic<int>));
  }

  // Stops it; true when it ended well.
  bool Stop() {
    if (pid_ > 0) {
      stop_->store(1);
      while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
    return WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
  }

 private:
  std::atomic<int>* stop_ = nullptr;
  pid_t pid_ = -1;
  int status_ = 0;
};

struct RaceTally {
  int runs = 0, files = 0, lost = 0, rivalNames = 0;
};

// One run of the tool over kRaceFiles files in `sub`, raced by the rival.
void RaceOnce(Case& folder, const Case& scratch, const std::string& build, const std::string& sub,
              std::uint32_t seed, RaceTally& tally) {
  const bool copying = build == "Velkorith";
  std::vector<std::string> arguments;
  for (int i = 0; i < kRaceFiles; ++i) {
    folder.MakeFile(sub + "/" + RaceSource(i), BytesOf(RaceSource(i)), kJune19);
    arguments.push_back(folder.Program(sub + "/" + RaceSource(i)));
  }
  const std::string log = scratch.Host("rival.log");
  RunResult result;
  {
    Rival rival(folder.Host(sub), log, seed);
    result = folder.Run(arguments);
    ASSERT_TRUE(rival.Stop()) << "the rival failed";
  }

  std::set<std::string> entries = Entries(folder.Host(sub));
  std::set<std::string> rivals;
  {
    std::istringstream lines(Contents(log).value_or(""));
    for (std::string line; std::getline(lines, line);) rivals.insert(line);
  }
  tally.rivalNames += static_cast<int>(rivals.size());
  std::set<int> contended;
  for (const auto& name : rivals) {
    ASSERT_EQ(RivalBytes(name), Contents(folder.Host(sub + "/" + name))) << "the rival's " << name << " was replaced";
    entries.erase(name);
    contended.insert(SourceOfTarget(name));
  }
  // What is left: the sources and the tool's own dated names.
  std::map<int, std::vector<std::string>> made;
  std::vector<bool> present(kRaceFiles);
  for (int i = 0; i < kRaceFiles; ++i) {
    present[i] = entries.erase(RaceSource(i)) > 0;
    if (present[i]) {
      ASSERT_EQ(BytesOf(RaceSource(i)), Contents(folder.Host(sub + "/" + RaceSource(i))));
    }
  }
  for (const auto& name : entries) {
    const int i = SourceOfTarget(name);
    ASSERT_GE(i, 0) << "an entry that is neither a source nor a dated name: " << name;
    ASSERT_EQ(BytesOf(RaceSource(i)), Contents(folder.Host(sub + "/" + name))) << name;
    made[i].push_back(name);
  }
  // The files are handled in order until a refused rename or copy ends the
  // run; the rest stay as they were.
  int handled = 0;
  while (handled < kRaceFiles && made.count(handled)) ++handled;
  for (int i = 0; i < kRaceFiles; ++i) {
    const std::size_t copies = made.count(i) ? made[i].size() : 0;
    const std::string which = RaceSource(i) + " (" + std::to_string(handled) + " handled)";
    EXPECT_EQ(i < handled ? 1u : 0u, copies) << which << ": " << ::testing::PrintToString(made[i]);
    EXPECT_EQ(copying || i >= handled, present[i]) << which;
  }
  ++tally.runs;
  tally.files += handled;
  if (handled == kRaceFiles) {
    EXPECT_TRUE(QuietSuccess(result));
  } else {
    ++tally.lost;
    ++tally.files;  // the file whose name was taken
    EXPECT_TRUE(FailedWith(result, "EInOutError", folder.ExeFileName(), IoErrorMessage(copying ? 80 : 183)))
        << "after " << handled << " files";
    EXPECT_TRUE(contended.count(handled)) << RaceSource(handled) << " refused, but the rival took none of its names";
  }
}

class Race : public ::testing::TestWithParam<std::string> {};

// A name that another process creates while the tool is about to take it is
// never replaced: the run ends with the error box and the file stays where
// it was, or the tool takes the next number.
TEST_P(Race, RivalNamesKept) {
  if (UnderWine()) GTEST_SKIP() << "a rival process of the POSIX build";
  const std::string build = GetParam();
  std::mt19937 random(Seed("Race." + build));
  Case folder;
  folder.PlaceExecutable(build, build);
  const std::string settings = FirstRunSettings(build, KeyPrefixOf(build));
  folder.MakeFile("Velkorith.ini", settings, kJune19);  // read for every file, never written
  Case scratch;  // the rival's log lies outside the case folder

  RaceTally tally;
  const auto deadline = Clock::now() + kRaceBudget;
  while ((tally.files < kRaceIterations || tally.lost < kRaceLosses) && Clock::now() < deadline && !HasFailure()) {
    const std::string sub = "round" + std::to_string(tally.runs);
    RaceOnce(folder, scratch, build, sub, random(), tally);
    EXPECT_EQ((std::set<std::string>{build, "Velkorith.ini", sub}), Entries(folder.Root()));
    EXPECT_EQ(settings, Contents(folder.Host("Velkorith.ini")));
    if (!HasFailure()) std::filesystem::remove_all(folder.Host(sub));
  }
  std::cout << "[ races    ] " << build << ": " << tally.runs << " runs, " << tally.files << " files, "
            << tally.lost << " lost races, " << tally.rivalNames << " names taken by the rival" << std::endl;
  RecordProperty("runs", tally.runs);
  RecordProperty("files", tally.files);
  RecordProperty("lost_races", tally.lost);
  if (!HasFailure()) {
    EXPECT_GT(tally.lost, 0) << "the rival never won a race";
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, Race, ::testing::Values("Velkorane", "Velkorith"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace e2e
