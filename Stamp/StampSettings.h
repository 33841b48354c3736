#pragma once

#include <string>

#include "TextUtil.h"

namespace stamp {

// Which moment a file is stamped with.
enum class StampTimeSource {
  LastWrite,  // the file's last-write time
  Taken,      // a picture's capture time where its metadata holds one, else the last-write time
};

// The options with which one argument is stamped; the defaults are the
// values used when no settings section holds a key.
struct StampSettings {
  std::string StampType = "yyyymmdd";
  std::string StampCharacter = "_";
  std::string SeparatorNoCharacter = "-";
  textutil::Flag Prefix = 0;
  textutil::Flag OriginalFileName = 0;
  std::string MoveFolder;
  StampTimeSource StampSource = StampTimeSource::LastWrite;
};

}  // namespace stamp
