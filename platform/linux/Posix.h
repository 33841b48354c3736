// What the Linux services share: how a path reaches the kernel, the loops that
// write whole buffers, the rename that never replaces, temporary files, and
// errno in the Windows build's codes. Internal to platform/linux.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "SystemError.h"

namespace platform::posix {

// ---- paths ----

// A C string ends at its first zero byte: a path holding one would name
// another file than the one the program means.
bool HasZeroByte(const std::string& text);

// Up to and including the last "/"; empty when there is none.
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);

// The folder itself, or "." for the empty folder part of a relative name.
const char* FolderOrCurrent(const std::string& folder);

// The current folder, taken once: nothing in a run changes it. Empty when
// the system cannot say.
const std::string& CurrentFolder();

// A path that the system takes: a full path longer than its limit is handed
// over relative to the current folder, where it began (the full path is the
// current folder and the argument).
std::string Reachable(const std::string& path);

// The arguments after the program itself, as CommandLineArguments was
// handed them; empty before.
std::vector<std::string> StartedArguments();

// ---- errors ----

// The Windows code of a failure, where nothing tells a source from a target.
SystemError ErrorOfErrno(int error);

// ---- writing ----

// All of `size` bytes, through short writes and interruptions; false with
// errno set otherwise (a write that makes no progress is EIO).
bool WriteAll(int fd, const char* data, std::size_t size);
bool WriteAllAt(int fd, const char* data, std::size_t size, off_t offset);

// The folder's entries on disk (a rename or link in it made durable).
void SyncFolder(const std::string& folder);

// Gives `from` the name `to` unless something stands there already: an
// atomic rename that refuses an existing target, or, where the file system
// lacks it, a hard link and the removal of the old name. 0 or errno.
int RenameNoReplace(const std::string& from, const std::string& to);

// A new, empty file (mode 0600, open for writing) beside `target` under a
// temporary name (TemporaryName.h), which is set in `temporary`. -1 with
// errno set on failure.
int CreateTemporaryBeside(const std::string& target, std::string& temporary);

}  // namespace platform::posix
