// What a run takes once, before its first argument, and keeps to its end: the
// identity, the executable (the executable itself may be among the
// arguments, so its path is taken before any is handled), where the settings
// file lies, and the system it works on. The entry point owns it.
#pragma once

#include <string>

#include "Files.h"
#include "Identity.h"
#include "Process.h"
#include "TextUtil.h"

namespace stamp {

struct Run {
  ProgramIdentity identity;
  // The executable as it was started: on Linux the link it was started
  // through, where that is a link to it under another name (its name is the
  // program's name; the settings file lies by the executable itself).
  std::string executablePath;
  std::string settingsPath;
  bool settingsMayBeMade = true;  // where the settings file is missing
  const platform::PathStyle* style = nullptr;
  const textutil::CodePage* cp = nullptr;
  platform::Files* files = nullptr;
};

// The run of the build named `name` on this system. Where the system cannot
// report the executable's path, EInOutError is raised before any file is
// touched.
Run StartRun(const std::string& name);

}  // namespace stamp
