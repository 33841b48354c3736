#pragma once

#include <string>

#include "Identity.h"

namespace stamp {

// The identity of this process; `Name` is set once by the entry point.
ProgramIdentity& Identity();

// Full path of the running executable, taken at the first argument and kept
// for the whole run (the executable itself may be among the arguments);
// empty before that.
const std::string& RunExecutablePath();

// Resolves the settings and stamps one argument. The first call takes the
// executable's path, derives the identity and places the settings file, once
// for the run; where the system cannot report the path, it fails before any
// file is touched.
void ProcessFile(const std::string& argument);

}  // namespace stamp
