#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Stamp/DateFormat.h"
#include "Stamp/Identity.h"
#include "Stamp/PathPieces.h"
#include "Stamp/StampSettings.h"
#include "platform/platform.h"

namespace stamp {

// A local last-write time in the two-second form of the years 1980 to 2107
// (an odd second drops to the even one below), or nothing outside it.
std::optional<DateTime> PackedLastWrite(const platform::LocalTime& local);

// The target path: the first form when `collisionNumber` is 0, else the
// numbered form.
std::string TargetForm(const PathPieces& source, const StampSettings& settings,
                       const std::string& stampText, std::int32_t collisionNumber);

// The first form of the target, or else the first numbered form for which
// `isTaken` says no. `sourcePath`, the file itself, is never taken, so that
// the numbering ends whatever the settings are.
std::string PlanTarget(const PathPieces& source, const StampSettings& settings, const std::string& stampText,
                       const std::string& sourcePath,
                       const std::function<bool(const std::string&)>& isTaken);

// The folders of `folder` + `subfolder` (in the system's separators), outermost
// first, each to be made when missing.
std::vector<std::string> FolderChain(const textutil::CodePage& cp, const platform::PathStyle& style,
                                     const std::string& folder, const std::string& subfolder);

// Renames (move build) or copies (copy build) the file that `argument` names
// to its dated name; skips quietly what is not an existing file.
void StampFile(const std::string& argument, const ProgramIdentity& identity,
               const StampSettings& settings, const std::string& executablePath);

}  // namespace stamp
