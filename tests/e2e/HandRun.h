// What the kill and race cases share: runs of the native executables started
// by hand so that they can be killed at a chosen moment, the seed of their
// random choices, and looks at folders and files that hold no bytes in memory.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Driver.h"
#include "Subprocess.h"

namespace e2e {

using Clock = std::chrono::steady_clock;

bool UnderWine();

// The seed of a case's random choices, printed; VELK_CRASH_SEED=<number>
// repeats them.
std::uint32_t Seed(const std::string& test);

long long Microseconds(Clock::duration d);

// The names in a folder, "." and ".." left out.
std::set<std::string> Entries(const std::string& folder);
std::string Listed(const std::set<std::string>& names);

// The bytes of a file, or nothing when it cannot be opened.
std::optional<std::string> Contents(const std::string& path);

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
std::ostream& operator<<(std::ostream& os, const Fingerprint& f);
std::optional<Fingerprint> FingerprintOf(const std::string& path);

// Whether process `pid` holds open an unnamed file made in `folder`: the
// copy in progress (the system names it "<folder>/#<inode> (deleted)").
bool HoldsUnnamedFile(pid_t pid, const std::string& folder);

// A run of the case's placed executable (natively, or under Wine), started by
// hand so that it can be killed at a chosen moment, or run beside another: in
// the case folder unless `options` say otherwise, as Case::Run starts it.
class HandRun {
 public:
  struct Outcome {
    bool killed = false;  // SIGKILL ended it
    int exitStatus = -1;  // when it ended by itself
    std::string output;   // what it printed and its error box, if any
    Clock::duration took{};
  };

  HandRun(const Case& folder, const std::vector<std::string>& arguments, const RunOptions& options = {});
  // Another executable placed beside the case's own, by its base name.
  HandRun(const Case& folder, const std::string& baseName, const std::vector<std::string>& arguments,
          const RunOptions& options = {});

  // The process started (under Wine: the Windows process, which Wine's
  // loader becomes).
  pid_t Pid() const { return process_.Pid(); }
  Clock::time_point Started() const { return process_.Started(); }
  Outcome Wait() { return OutcomeOf(process_.Wait()); }
  // SIGKILL unless it has ended already, then its end.
  Outcome Kill() { return OutcomeOf(process_.Kill()); }
  // Waits for its end, as a run's result (the error box read as Case::Run reads it).
  RunResult Finish();

 private:
  HandRun(Invocation invocation, const RunOptions& options);
  Outcome OutcomeOf(const support::ProcessResult& result) const;

  Invocation invocation_;
  support::StartedProcess process_;
};

}  // namespace e2e
