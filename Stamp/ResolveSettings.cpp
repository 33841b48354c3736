#include "Stamp/ResolveSettings.h"

#include "Stamp/PathPieces.h"
#include "Stamp/SettingsFile.h"

namespace stamp {

using textutil::BoolToInt;
using textutil::Flag;
using textutil::IntToBool;
using textutil::IsValidFolderText;
using textutil::IsValidNameText;

std::string SettingsPath(const std::string& executablePath) {
  const auto pieces =
      SplitPath(platform::SystemPathStyle(), platform::SystemCodePage(), executablePath);
  return pieces.folderPart + "Velkorith.ini";
}

namespace {

bool IsAmPmAt(const std::string& text, std::size_t pos) {
  static constexpr char kToken[] = "am/pm";
  if (text.size() - pos < 5) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    char ch = text[pos + i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != kToken[i]) return false;
  }
  return true;
}

}  // namespace

std::string AmPmFreeCopy(const textutil::CodePage& cp, std::string pattern) {
  for (;;) {
    std::size_t pos = 0;
    while (pos < pattern.size() && !IsAmPmAt(pattern, pos)) {
      pos += textutil::CharLength(cp, pattern, pos);
    }
    if (pos >= pattern.size()) return pattern;
    pattern.erase(pos, 5);
  }
}

std::string CheckedStampType(const textutil::CodePage& cp, const std::string& pattern) {
  if (IsValidNameText(cp, pattern)) return pattern;
  const std::string copy = AmPmFreeCopy(cp, pattern);
  if (copy.empty() || IsValidNameText(cp, copy)) return pattern;
  return "yyyymmdd";
}

StampSettings ResolveSettings(const ProgramIdentity& identity, const std::string& executablePath) {
  const auto& cp = platform::SystemCodePage();
  SettingsFile file = SettingsFile::Open(SettingsPath(executablePath));

  // Each level's default is the level before it, so the last section that
  // holds the key wins. The subfolder is never taken from the sibling build.
  const auto lookUpText = [&](const std::string& suffix, bool fromSibling) {
    std::string value = "*";
    if (fromSibling) value = file.ReadText(identity.SiblingName, identity.SiblingKeyPrefix + suffix, value);
    value = file.ReadText(identity.Name, identity.OwnKeyPrefix + suffix, value);
    return file.ReadText(identity.ExeBaseName, identity.OwnKeyPrefix + suffix, value);
  };
  const auto lookUpFlag = [&](const std::string& suffix) {
    std::int32_t value = file.ReadNumber(identity.SiblingName, identity.SiblingKeyPrefix + suffix, 0);
    value = file.ReadNumber(identity.Name, identity.OwnKeyPrefix + suffix, value);
    return IntToBool(file.ReadNumber(identity.ExeBaseName, identity.OwnKeyPrefix + suffix, value));
  };
  // The executable's section receives what was used, unless it holds it.
  const auto writeBackText = [&](const std::string& suffix, const std::string& resolved) {
    const std::string key = identity.OwnKeyPrefix + suffix;
    if (resolved != file.ReadText(identity.ExeBaseName, key, "*")) {
      file.WriteText(identity.ExeBaseName, key, textutil::QuoteValue(resolved));
    }
  };
  const auto writeBackFlag = [&](const std::string& suffix, Flag flag) {
    const std::string key = identity.OwnKeyPrefix + suffix;
    const Flag negated = flag ? 0 : 1;
    if (IntToBool(file.ReadNumber(identity.ExeBaseName, key, BoolToInt(negated))) != flag) {
      file.WriteNumber(identity.ExeBaseName, key, BoolToInt(flag));
    }
  };
  const auto nameTextOr = [&](const std::string& text, const char* fallback) {
    return IsValidNameText(cp, text) ? text : std::string(fallback);
  };

  StampSettings settings;
  settings.StampType = CheckedStampType(cp, lookUpText("StampType", true));
  writeBackText("StampType", settings.StampType);
  settings.StampCharacter = nameTextOr(lookUpText("StampCharacter", true), "_");
  writeBackText("StampCharacter", settings.StampCharacter);
  settings.SeparatorNoCharacter = nameTextOr(lookUpText("SeparatorNoCharacter", true), "-");
  writeBackText("SeparatorNoCharacter", settings.SeparatorNoCharacter);
  settings.Prefix = lookUpFlag("Prefix");
  writeBackFlag("Prefix", settings.Prefix);
  settings.OriginalFileName = lookUpFlag("OriginalFileName");
  writeBackFlag("OriginalFileName", settings.OriginalFileName);
  const std::string folder = textutil::StripAllQuotes(lookUpText("MoveFolder", false));
  settings.MoveFolder = IsValidFolderText(cp, folder) ? folder : std::string();
  writeBackText("MoveFolder", settings.MoveFolder);

  file.Close();
  return settings;
}

}  // namespace stamp
