// The one way the test programs start a process and wait for it.
#pragma once

#include <string>
#include <vector>

namespace support {

struct ProcessRun {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH when it holds no "/"
  std::vector<std::string> env;   // NAME=value, the whole environment
  std::string cwd;                // empty: this process's own
  int timeoutSeconds = 0;         // 0: wait as long as it takes
};

struct ProcessResult {
  int exitStatus = -1;  // exit code, or 128 + signal number
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Runs the process in a process group of its own, standard input on
// /dev/null. Its output goes to unnamed files, not pipes: helpers it starts
// that outlive it (Wine's services) can write into them without blocking it,
// and what they write later never lands in another run's output. A run that
// outlasts its time limit is killed with its whole group.
ProcessResult RunProcess(const ProcessRun& run);

}  // namespace support
