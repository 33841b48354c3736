#pragma once

#include <string>

#include "Stamp/Identity.h"

namespace stamp {

// The identity of this process; `Name` is set once by the entry point.
ProgramIdentity& Identity();

// Derives the identity, resolves the settings and stamps one argument.
void ProcessFile(const std::string& argument);

}  // namespace stamp
