// The pure part of stamping a file: the stamp's time, the target's name and
// the folders to be made. What the system is asked for comes in as values and
// one callback; nothing here calls the system.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DateFormat.h"
#include "Identity.h"
#include "PathPieces.h"
#include "StampSettings.h"
#include "Files.h"
#include "Process.h"

namespace stamp {

// A local last-write time in the two-second form of the years 1980 to 2107
// (an odd second drops to the even one below), or nothing outside it.
std::optional<DateTime> PackedLastWrite(const platform::LocalTime& local);

// A moment of a picture's metadata ("yyyy:mm:dd hh:nn:ss", the EXIF form; a
// zero byte or blanks after it are no part of it), or nothing when the text
// is no real moment: a wrong form, a month, day or hour that does not exist.
std::optional<platform::LocalTime> ExifMoment(std::string_view text);

// The moment a picture or video was taken, as a stamp holds it, to the
// camera's own second: the first real moment of the years a stamp can hold
// among its EXIF original, digitized and first-directory original moments
// and a video's recorded moment, in that order; nothing when none is (a
// camera whose clock was never set says 1970 or 0000, a blank date is no
// moment), so that the last-write time is taken instead.
std::optional<DateTime> CaptureMoment(const platform::CaptureTimes& times);

// The target path: the first form when `collisionNumber` is 0, else the
// numbered form.
std::string TargetForm(const PathPieces& source, const StampSettings& settings,
                       const std::string& stampText, std::int32_t collisionNumber);

// A target and the number of its form (0: the form without a number).
struct PlannedTarget {
  std::string target;
  std::int32_t number = 0;
};

// The first form of the target from the form numbered `from` on for which
// `isTaken` says no. A name that the file itself bears is taken like any
// other (the file becomes its numbered form); every numbered form is a name
// of its own, so the numbering ends.
PlannedTarget PlanTarget(const PathPieces& source, const StampSettings& settings, const std::string& stampText,
                         std::int32_t from, const std::function<bool(const std::string&)>& isTaken);

// The folders of `folder` + `subfolder` (in the system's separators), outermost
// first, each to be made when missing.
std::vector<std::string> FolderChain(const textutil::CodePage& cp, const platform::PathStyle& style,
                                     const std::string& folder, const std::string& subfolder);

// Where one file goes: the folders to be made first (whether they could be
// made is not looked at: a missing one makes the action fail) and the target.
struct StampPlan {
  std::vector<std::string> folders;
  std::string target;
  std::int32_t number = 0;  // of the target's form
  PathPieces pieces;        // what the target's forms are made of
};

// The plan for the file at `sourcePath` (its full path), stamped `stampText`.
// `runsUnderOtherName`: the executable's file name is not its expected one,
// letter case aside; the file then takes the executable's base name unless
// `OriginalFileName` is set.
StampPlan PlanStamp(const platform::PathStyle& style, const textutil::CodePage& cp,
                    const std::string& sourcePath, const ProgramIdentity& identity, bool runsUnderOtherName,
                    const StampSettings& settings, const std::string& stampText,
                    const std::function<bool(const std::string&)>& isTaken);

}  // namespace stamp
