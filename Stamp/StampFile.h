// The stamping of one argument: the one place that asks the system about the
// file and acts on it, after StampName has decided where it goes.
#pragma once

#include <string>

#include "Identity.h"
#include "StampSettings.h"

namespace stamp {

// Renames (move build) or copies (copy build) the file that `argument` names
// to its dated name; skips quietly what is not an existing file. A refused
// action raises EInOutError.
void StampFile(const std::string& argument, const ProgramIdentity& identity,
               const StampSettings& settings, const std::string& executablePath);

}  // namespace stamp
