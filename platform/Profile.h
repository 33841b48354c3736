// The settings (profile) file: sections and keys, read and written by the
// profile rules. One object per opening, for one argument: the file is read
// once when it is opened, under a lock that keeps every other run of the tool
// out of it until the object is done with, and all of its writes are put on
// disk in one rewrite when it is flushed.
#pragma once

#include <memory>
#include <string>

#include "SystemError.h"

namespace platform {

class Profile {
 public:
  virtual ~Profile() = default;
  // The value without surrounding blanks and one enclosing pair of quotes,
  // at most 2047 bytes of the settings file's own code page; `fallback`
  // without its trailing spaces when absent.
  virtual std::string Read(const std::string& section, const std::string& key,
                           const std::string& fallback) = 0;
  // false when the file may not be written: that is known at the first
  // write, before anything is written.
  virtual bool Write(const std::string& section, const std::string& key,
                     const std::string& value) = 0;
  // Every write is on disk when this returns true, the whole file rewritten
  // once; false when that rewrite failed.
  virtual bool Flush() = 0;
};

// A missing file is no error (the first write creates it); one that exists
// but cannot be read whole, or that another run of the tool keeps locked, or
// another program keeps open, past a short wait, gives no profile and the
// error, so that it is never taken for a missing one.
struct OpenedProfile {
  std::unique_ptr<Profile> profile;
  SystemError error = SystemError::None;
};

// The settings file at `path`, opened by this system's rules.
OpenedProfile OpenSystemProfile(const std::string& path);

}  // namespace platform
