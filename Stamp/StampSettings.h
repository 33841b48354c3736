#pragma once

#include <string>

#include "TextUtil.h"

namespace stamp {

// The options with which one argument is stamped; the defaults are the
// values used when no settings section holds a key.
struct StampSettings {
  std::string StampType = "yyyymmdd";
  std::string StampCharacter = "_";
  std::string SeparatorNoCharacter = "-";
  textutil::Flag Prefix = 0;
  textutil::Flag OriginalFileName = 0;
  std::string MoveFolder;
};

}  // namespace stamp
