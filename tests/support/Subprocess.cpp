#include "Subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace support {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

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

void WriteMessage(const char* message) { (void)!write(2, message, std::strlen(message)); }

}  // namespace

ProcessResult RunProcess(const ProcessRun& run) {
  std::vector<std::string> argvCopy = run.argv, envCopy = run.env;
  std::vector<char*> argv, envp;
  for (auto& word : argvCopy) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (auto& entry : envCopy) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const int outFile = OutputFile("run-stdout");
  const int errFile = OutputFile("run-stderr");
  const pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    setpgid(0, 0);
    const int devNull = open("/dev/null", O_RDONLY);
    if (devNull >= 0) dup2(devNull, 0);
    dup2(outFile, 1);
    dup2(errFile, 2);
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) {
      WriteMessage("subprocess: cannot enter the current folder\n");
      _exit(126);
    }
    environ = envp.data();
    execvp(argv[0], argv.data());
    WriteMessage("subprocess: cannot start the program\n");
    _exit(127);
  }

  ProcessResult result;
  int status = 0;
  if (run.timeoutSeconds <= 0) {
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) Fail("waitpid");
    }
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(run.timeoutSeconds);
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
  }
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadOutputFile(outFile);
  result.err = ReadOutputFile(errFile);
  close(outFile);
  close(errFile);
  return result;
}

}  // namespace support
