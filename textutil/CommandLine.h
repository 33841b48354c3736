// The splitting of a raw command line into the program's arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "TextUtil.h"

namespace textutil {

// The arguments after the first word, up to the first empty word. Characters
// 1 to 32 separate words; an adjacent pair of double quotes where a word would
// begin is skipped; a double quote opens a stretch that runs to the next one
// (or the end) and is never part of the word; a backslash is ordinary.
std::vector<std::string> SplitCommandLine(const textutil::CodePage& cp, std::string_view line);

}  // namespace textutil
