#pragma once

#include <string>

#include "Stamp/Identity.h"
#include "Stamp/StampSettings.h"
#include "textutil/TextUtil.h"

namespace stamp {

// The settings file beside the executable at `executablePath`.
std::string SettingsPath(const std::string& executablePath);

// `pattern` with every "am/pm" (any letter case, at a character start)
// deleted, again from the beginning until none is left.
std::string AmPmFreeCopy(const textutil::CodePage& cp, std::string pattern);

// The stored date-time pattern, or "yyyymmdd" when it could give a name a
// character that names cannot hold; the slash of "am/pm" is let through,
// since that token never prints it.
std::string CheckedStampType(const textutil::CodePage& cp, const std::string& pattern);

// The options for one argument, looked up along the sibling, own and
// executable sections, checked, and written back into the executable's
// section where it does not already hold them.
StampSettings ResolveSettings(const ProgramIdentity& identity, const std::string& executablePath);

}  // namespace stamp
