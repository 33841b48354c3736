// The options for one argument, resolved from the settings file.
#pragma once

#include <string>

#include "Identity.h"
#include "SettingsFile.h"
#include "StampSettings.h"
#include "platform.h"
#include "TextUtil.h"

namespace stamp {

// The settings file beside the executable at `executablePath`.
std::string SettingsPath(const platform::PathStyle& style, const textutil::CodePage& cp,
                         const std::string& executablePath);

// Where the settings file lies: beside the executable (`beside`) when
// anything stands under that name or the user may make it there (the
// portable layout); otherwise in the user's settings folder, when the system
// has one (`userFolder`, empty for none), and beside the executable after all
// when it has none.
std::string ChooseSettingsPath(const std::string& beside, bool besideStands, bool mayCreateBeside,
                               const std::string& userFolder);

// The options, looked up along the sibling, own and executable sections of
// `file`, checked, and the six of them that the tool has always had written
// back into the executable's section where it does not already hold them: 23
// reads and at most six writes, in the order of the options; then the three
// reads of the stamp source, which is never written.
StampSettings ResolveSettings(const ProgramIdentity& identity, const textutil::CodePage& cp,
                              SettingsFile& file);

// The same for the settings file at `settingsPath`, opened and closed here.
StampSettings ResolveSettings(const ProgramIdentity& identity, const textutil::CodePage& cp,
                              const std::string& settingsPath);

}  // namespace stamp
