#include "Privilege.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace e2e {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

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

}  // namespace e2e
