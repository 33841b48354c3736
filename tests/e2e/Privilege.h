// Running a program as a user that may not write what the case folder's owner
// may, so that read-only files and folders are really read-only to it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// A user that may not write what the case folder's owner may, and the words
// that run the program as that user (natively as root: setpriv; otherwise the
// test's own user and the runner's own words).
struct UnprivilegedUser {
  uid_t uid;
  gid_t gid;
  std::vector<std::string> prefix;  // replaces the runner prefix
  bool differsFromTest;             // the test process itself runs as someone else
};

// Whether `user` may write the file or folder at `hostPath` (for a folder:
// create an entry in it). Tried for real, as that user.
bool CanWriteAs(const UnprivilegedUser& user, const std::string& hostPath);

// Makes `user` the owner of the entry at `hostPath` (nothing when the test
// itself runs as that user).
void GiveTo(const UnprivilegedUser& user, const std::string& hostPath);

}  // namespace e2e
