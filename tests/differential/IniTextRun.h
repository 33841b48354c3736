// The native counterpart of the profile probe: one case applied to the
// settings store of the POSIX build.
#pragma once

#include "SequenceFormat.h"
#include "TextUtil.h"

namespace differential {

// Starts from the case's bytes (no bytes: no file), applies its operations in
// order to textutil::IniText and reports as the probe does. A write always
// succeeds and brings the file into being.
CaseResult RunOnIniText(const Case& c,
                        const textutil::CodePage& cp = textutil::CodePage::SingleByte());

}  // namespace differential
