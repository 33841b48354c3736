// The native executables raced by a rival process: a name that another
// process takes at the last moment is never replaced, and the tool goes on
// to the next number. And two runs at once over one settings file, natively
// and under Wine: neither loses the other's write-back, and the file is never
// cut or mixed.
//
// The random choices come from a generator whose seed is printed;
// VELK_CRASH_SEED=<number> repeats them.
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

#include "HandRun.h"

namespace e2e {
namespace {

// ---- a rival creating the names the tool is about to take ----

constexpr int kRaceFiles = 50;
constexpr int kRaceIterations = 2500;  // files handed to the tool, per build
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
// run. Each name is logged once its bytes are written.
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
  int runs = 0, files = 0, numbered = 0, rivalNames = 0;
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
  // Every file is handled, under one name of its own: a name the rival took
  // before or during the tool's planning is passed by, as one it took at
  // the last moment.
  for (int i = 0; i < kRaceFiles; ++i) {
    const std::size_t copies = made.count(i) ? made[i].size() : 0;
    EXPECT_EQ(1u, copies) << RaceSource(i) << ": " << ::testing::PrintToString(made[i]);
    EXPECT_EQ(copying, present[i]) << RaceSource(i);
    if (copies == 1 && made[i].front() != RaceTarget(i, 0)) {
      ++tally.numbered;
      EXPECT_TRUE(contended.count(i)) << made[i].front() << " numbered, but the rival took none of its names";
    }
  }
  ++tally.runs;
  tally.files += kRaceFiles;
  EXPECT_TRUE(QuietSuccess(result));
}

class Race : public ::testing::TestWithParam<std::string> {};

// A name that another process creates while the tool is about to take it is
// never replaced: the tool takes the next number, and the run goes on.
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
  while (tally.files < kRaceIterations && Clock::now() < deadline && !HasFailure()) {
    const std::string sub = "round" + std::to_string(tally.runs);
    RaceOnce(folder, scratch, build, sub, random(), tally);
    EXPECT_EQ((std::set<std::string>{build, "Velkorith.ini", sub}), Entries(folder.Root()));
    EXPECT_EQ(settings, Contents(folder.Host("Velkorith.ini")));
    if (!HasFailure()) std::filesystem::remove_all(folder.Host(sub));
  }
  std::cout << "[ races    ] " << build << ": " << tally.runs << " runs, " << tally.files << " files, "
            << tally.numbered << " numbered past the rival's names, " << tally.rivalNames
            << " names taken by the rival" << std::endl;
  RecordProperty("runs", tally.runs);
  RecordProperty("files", tally.files);
  RecordProperty("numbered", tally.numbered);
  if (!HasFailure()) {
    EXPECT_GT(tally.numbered, 0) << "the rival never took a name the tool wanted";
  }
}

INSTANTIATE_TEST_SUITE_P(Builds, Race, ::testing::Values("Velkorane", "Velkorith"),
                         [](const auto& info) { return info.param; });

// ---- two runs at once over one settings file ----

constexpr int kPairs = 300;
constexpr auto kPairBudget = std::chrono::seconds(20);
constexpr auto kPairBudgetUnderWine = std::chrono::seconds(60);

struct PairCase {
  std::string name;
  std::string second;  // beside Velkorane: its copy "Backup", or the copy build "Velkorith"
  bool firstRun;       // no settings file before the pair
  bool inPlace;        // the folder refuses new files: the file is rewritten in place
  bool userFolder;     // natively: installed where the user may not write, so
                       // the pair makes the user's settings folder and file
};

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

class SettingsPairs : public ::testing::TestWithParam<PairCase> {};

// Pairs of runs started together, each needing a section of its own in the
// settings file: afterwards the file holds both sections whole, one after the
// other in either order, and both runs succeeded.
TEST_P(SettingsPairs, BothSectionsKept) {
  const PairCase& c = GetParam();
  if (c.userFolder && UnderWine()) GTEST_SKIP() << "the user's settings folder of the POSIX build";
  std::optional<UnprivilegedUser> user;
  if (c.inPlace || c.userFolder) {
    std::string whyNot;
    user = Runner::Get().Unprivileged(whyNot);
    ASSERT_TRUE(user) << whyNot;
  }
  Case folder;
  const std::string secondBuild = c.second == "Backup" ? "Velkorane" : "Velkorith";
  folder.PlaceExecutable(secondBuild, c.second);
  folder.PlaceExecutable("Velkorane", "Velkorane");
  const std::string base = c.firstRun ? std::string() : Lines({"; one file for both"});
  const std::string first = Lines(NewSection("Velkorane", "Move", {}));
  const std::string second = Lines(NewSection(c.second, KeyPrefixOf(secondBuild), {}));
  const std::vector<std::string> bothOrders = {base + first + second, base + second + first};
  RunOptions options;
  if (user) options.runnerPrefix = user->prefix;
  std::string settings = folder.Host("Velkorith.ini");
  if (!base.empty()) {
    folder.MakeFile("Velkorith.ini", base, kJune19);
    if (user) GiveTo(*user, settings);
  }
  if (user) {
    folder.MakeFolder("data");
    GiveTo(*user, folder.Host("data"));
    ASSERT_EQ(0, ::chmod(folder.Root().c_str(), 0555));
    ASSERT_FALSE(CanWriteAs(*user, folder.Root())) << "the folder must refuse the user's new files";
  }

  int pairs = 0;
  std::map<std::string, int> orders;
  const auto deadline = Clock::now() + (UnderWine() ? kPairBudgetUnderWine : kPairBudget);
  while (pairs < kPairs && Clock::now() < deadline && !HasFailure()) {
    const std::string data = "data/" + std::to_string(pairs);
    folder.MakeFile(data + "/a.txt", BytesOf("a.txt"), kJune19);
    folder.MakeFile(data + "/b.txt", BytesOf("b.txt"), kJune19);
    if (user) GiveTo(*user, folder.Host(data));
    RunOptions runOptions = options;
    if (c.userFolder) {
      // A fresh user each pair, whose configuration folder is not made yet.
      const std::string home = "data/" + std::to_string(pairs) + "/home";
      folder.MakeFolder(home);
      GiveTo(*user, folder.Host(home));
      runOptions.env = {{"XDG_CONFIG_HOME", folder.Host(home + "/.config")}};
      settings = folder.Host(home + "/.config/velkorane/Velkorith.ini");
    } else if (c.firstRun) {
      ::unlink(settings.c_str());
    } else {
      folder.MakeFile("Velkorith.ini", base, kJune19);
    }
    HandRun a(folder, "Velkorane", {folder.Program(data + "/a.txt")}, runOptions);
    HandRun b(folder, c.second, {folder.Program(data + "/b.txt")}, runOptions);
    const RunResult ranA = a.Finish();
    const RunResult ranB = b.Finish();
    ++pairs;
    EXPECT_TRUE(QuietSuccess(ranA)) << "pair " << pairs;
    EXPECT_TRUE(QuietSuccess(ranB)) << "pair " << pairs;
    const std::optional<std::string> bytes = Contents(settings);
    EXPECT_TRUE(OneOf(bothOrders, bytes)) << "pair " << pairs;
    if (bytes == bothOrders[0]) ++orders["build first"];
    if (bytes == bothOrders[1]) ++orders["copy first"];
    std::set<std::string> expected = {"Velkorane" + folder.runner().ExeSuffix(),
                                      c.second + folder.runner().ExeSuffix(), "data"};
    if (!c.userFolder) expected.insert("Velkorith.ini");
    EXPECT_EQ(expected, Entries(folder.Root())) << "pair " << pairs << " left something beside the settings file";
  }
  std::cout << "[ pairs    ] " << c.name << ": " << pairs << " pairs, "
            << orders["build first"] + orders["copy first"] << " kept both sections whole ("
            << orders["build first"] << " with the build's first, " << orders["copy first"] << " with the "
            << c.second << "'s first)" << std::endl;
  RecordProperty("pairs", pairs);
  EXPECT_GT(pairs, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingsPairs,
    ::testing::Values(PairCase{"build_and_renamed_copy", "Backup", false, false, false},
                      PairCase{"two_first_runs", "Velkorith", true, false, false},
                      PairCase{"build_and_renamed_copy_in_place", "Backup", false, true, false},
                      PairCase{"two_builds_in_place", "Velkorith", false, true, false},
                      PairCase{"two_first_runs_making_the_user_folder", "Velkorith", true, false, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
