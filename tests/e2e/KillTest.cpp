// The native executables killed at random moments: a copy or a settings
// rewrite stopped by SIGKILL leaves the old state or the new one and never a
// half.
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
#include <ctime>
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
// A run under Wine takes ten times as long or more; its budget is larger.
constexpr auto kSettingsBudget = std::chrono::seconds(12);
constexpr auto kSettingsBudgetUnderWine = std::chrono::seconds(60);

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

// Gives a file the last-write time of two minutes ago, past the age at which
// a temporary settings file of a process that is gone counts as left over.
void Age(const std::string& path) {
  const struct timespec times[2] = {{std::time(nullptr) - 120, 0}, {std::time(nullptr) - 120, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, 0)) << path;
}

// Killed anywhere, the move build leaves the settings file with its old
// bytes or its new ones, since it is replaced whole; a kill may leave the
// temporary file beside it, which holds part of the new bytes, and which a
// later run's rewrite removes once it is old enough. Natively and under Wine.
TEST(KilledSettingsRewrite, OldOrNew) {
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

  // Half the kills come at a random moment of the run; the other half a
  // random moment (up to a few milliseconds) after the rewrite's temporary
  // file has appeared, which a run under Wine, most of which is Wine's own
  // start, would rarely hit otherwise.
  std::bernoulli_distribution atTheRewrite(0.5);
  std::uniform_int_distribution<long long> afterTemporary(0, 3000);
  std::set<std::string> left;  // temporary files of killed runs, aged, not yet removed
  const auto temporaryStands = [&] {
    for (const auto& name : Entries(folder.Root())) {
      if (IsSettingsTemporary(name) && !left.count(name)) return true;
    }
    return false;
  };

  int kills = 0, keptOld = 0, leftTemporary = 0, finished = 0, removedLater = 0, rewriteKills = 0;
  const auto deadline = Clock::now() + (UnderWine() ? kSettingsBudgetUnderWine : kSettingsBudget);
  while (kills < kSettingsKills && Clock::now() < deadline) {
    reset();
    const bool waitForRewrite = atTheRewrite(random);
    const long long at = waitForRewrite ? afterTemporary(random) : delay(random);
    HandRun run(folder, arguments);
    if (waitForRewrite) {
      const auto giveUp = run.Started() + 3 * whole;
      bool seen = false;
      while (!(seen = temporaryStands()) && Clock::now() < giveUp) {
      }
      rewriteKills += seen;
      std::this_thread::sleep_for(std::chrono::microseconds(at));
    } else {
      std::this_thread::sleep_until(run.Started() + std::chrono::microseconds(at));
    }
    const HandRun::Outcome outcome = run.Kill();
    const std::string when = "killed " + std::to_string(at) + " µs after " +
                             (waitForRewrite ? "the temporary file appeared" : "the start");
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
    // Under Wine the name holds the process number of Windows, not of Linux.
    const std::string own = ".Velkorith.ini." + (UnderWine() ? std::string() : std::to_string(run.Pid()) + "-");
    int fresh = 0;
    for (const auto& name : temporaries) {
      entries.erase(name);
      if (left.count(name)) continue;
      ++fresh;
      EXPECT_TRUE(name.starts_with(own)) << name << ", " << when;
      const std::optional<std::string> bytes = Contents(folder.Host(name));
      ASSERT_TRUE(bytes && newBytes.starts_with(*bytes)) << name << " holds " << ::testing::PrintToString(bytes);
      ASSERT_NO_FATAL_FAILURE(Age(folder.Host(name)));
    }
    ASSERT_LE(fresh, 1) << "one write-back made several temporary files, " << when;
    for (auto it = left.begin(); it != left.end();) {
      const bool gone = std::find(temporaries.begin(), temporaries.end(), *it) == temporaries.end();
      removedLater += gone;
      it = gone ? left.erase(it) : std::next(it);
    }
    for (const auto& name : temporaries) left.insert(name);
    if (!outcome.killed) {
      ASSERT_EQ(newBytes, now) << "a run that ended by itself";
      // Its rewrite removed what killed runs left before it, and left nothing.
      ASSERT_TRUE(temporaries.empty()) << "a run that ended by itself left " << temporaries.front();
    }
    leftTemporary += fresh;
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
  // One more run, left alone, removes whatever the last kills left.
  reset();
  HandRun last(folder, arguments);
  const HandRun::Outcome outcome = last.Wait();
  ASSERT_EQ(0, outcome.exitStatus) << outcome.output;
  removedLater += static_cast<int>(left.size());
  ASSERT_EQ(before, Entries(folder.Root())) << "the last run left what killed runs left";
  std::cout << "[ kills    ] a run of " << Microseconds(whole) << " µs: " << kills << " kills (" << rewriteKills
            << " aimed at the rewrite; " << keptOld << " kept the old settings, " << leftTemporary
            << " left a temporary file, " << removedLater << " of those removed by a later run), " << finished
            << " runs ended before the kill" << std::endl;
  RecordProperty("kills", kills);
  RecordProperty("kills_leaving_a_temporary", leftTemporary);
  EXPECT_GT(keptOld, 0) << "no kill came before the write-back";
  EXPECT_GT(kills - keptOld, 0) << "no kill came after the write-back";
}

}  // namespace
}  // namespace e2e
