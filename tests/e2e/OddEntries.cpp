/*
 * Makes the odd entries a case needs (a named pipe, a socket file and a symbolic link), each
 * helper recording a fatal failure with the system's error text when the entry cannot be made.
 */
#include "OddEntries.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace e2e {

void MakeFifo(const std::string& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0644)) << std::strerror(errno); }

void MakeSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must hold the path and its closing null, so the size must be strictly less.
  ASSERT_LT(path.size(), sizeof address.sun_path) << "the case folder's path is too long for a socket";
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Binding creates the socket file; closing the descriptor afterwards leaves it on disk.
  ASSERT_EQ(0, ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address)) << std::strerror(errno);
  ::close(fd);
}

void MakeLink(const std::string& target, const std::string& path) {
  ASSERT_EQ(0, ::symlink(target.c_str(), path.c_str())) << std::strerror(errno);
}

}  // namespace e2e
