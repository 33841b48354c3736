// The working text is the file's own bytes in the ANSI code page, or UTF-8 for
// a Unicode file; names, values and fallbacks are converted between it and the
// core's code page at each read and write, so that the profile rules (among
// them the 2047-byte cut) apply to the file's own bytes. A value cut from a
// Unicode file loses a character cut short at its end, so that the file stays
// valid UTF-8 when the value is written back; one of the ANSI code page keeps
// its bytes, a lone lead byte included, as the profile functions give it.
#include "SettingsEngine.h"

namespace platform {

std::string CoreCodePage::FoldedName(std::string_view name, bool utf8) const {
  return textutil::FoldAsciiCase(utf8 ? textutil::CodePage::Utf8() : cp_, name);
}

SettingsStore::SettingsStore(std::optional<std::string> bytes, const SettingsCodePage& codePage,
                             std::unique_ptr<SettingsDisk> disk)
    : codePage_(codePage), disk_(std::move(disk)) {
  SettingsText decoded = DecodeSettings(std::move(bytes).value_or(std::string()));
  encoding_ = decoded.encoding;
  strayByte_ = std::move(decoded.strayByte);
  asciiOnly_ = IsAscii(decoded.text);
  Reindex(std::move(decoded.text));
}

void SettingsStore::Reindex(std::string text) {
  lastFind_.reset();
  const bool utf8 = Unicode();
  const SettingsCodePage* codePage = &codePage_;
  ini_ = textutil::IniText(std::move(text), utf8 ? textutil::CodePage::Utf8() : codePage_.Ansi(),
                           [codePage, utf8](std::string_view name) { return codePage->FoldedName(name, utf8); });
}

std::string SettingsStore::ToWorking(std::string_view text, bool& exact) const {
  switch (encoding_) {
    case SettingsEncoding::Ansi:
      return codePage_.ToAnsi(text, exact);
    case SettingsEncoding::Utf16Marked:
      return AsUtf16File(text, exact);
    case SettingsEncoding::Utf8:
    case SettingsEncoding::Utf8Marked:
      break;
  }
  return AsUtf8File(text, exact);
}

std::string SettingsStore::FromWorking(std::string value) const {
  if (!Unicode()) return codePage_.FromAnsi(value);
  value.resize(WithoutCutCharacter(value));
  return value;
}

bool SettingsStore::TakeUtf8() {
  if (Unicode() || !asciiOnly_) return false;
  encoding_ = SettingsEncoding::Utf8;
  Reindex(ini_.Bytes());
  return true;
}

std::optional<std::string> SettingsStore::Find(const std::string& section, const std::string& key) {
  if (lastFind_ && lastFind_->section == section && lastFind_->key == key) return lastFind_->value;
  std::optional<std::string> value;
  // Every working text spells ASCII as the core does, and nearly every name
  // is ASCII: those go as they are.
  if (IsAscii(section) && IsAscii(key)) {
    value = ini_.Find(section, key);
  } else {
    bool exact = true;
    std::string workingSection = ToWorking(section, exact);
    std::string workingKey = ToWorking(key, exact);
    if (!exact && TakeUtf8()) {
      workingSection = ToWorking(section, exact);
      workingKey = ToWorking(key, exact);
    }
    value = ini_.Find(workingSection, workingKey);
  }
  lastFind_ = LastFind{section, key, value};
  return value;
}

std::string SettingsStore::Read(const std::string& section, const std::string& key, const std::string& fallback) {
  if (std::optional<std::string> found = Find(section, key)) return FromWorking(std::move(*found));
  if (IsAscii(fallback)) return FromWorking(textutil::IniText::FallbackValue(fallback));
  // A fallback is an earlier value of this same file, which the working text
  // spells; any other is taken by the rules as the core holds it.
  bool spelled = true;
  const std::string workingFallback = ToWorking(fallback, spelled);
  if (spelled) return FromWorking(textutil::IniText::FallbackValue(workingFallback));
  std::string value = textutil::IniText::FallbackValue(fallback);
  value.resize(WithoutCutCharacter(value));
  return value;
}

bool SettingsStore::Write(const std::string& section, const std::string& key, const std::string& value) {
  bool exact = true;
  std::string workingSection = ToWorking(section, exact);
  std::string workingKey = ToWorking(key, exact);
  std::string workingValue = ToWorking(value, exact);
  if (!exact && TakeUtf8()) {
    workingSection = ToWorking(section, exact);
    workingKey = ToWorking(key, exact);
    workingValue = ToWorking(value, exact);
  }
  if (!prepared_) {
    if (!disk_->PrepareRewrite()) return false;
    prepared_ = true;
  }
  ini_.Write(workingSection, workingKey, workingValue);
  lastFind_.reset();
  asciiOnly_ = asciiOnly_ && IsAscii(workingSection) && IsAscii(workingKey) && IsAscii(workingValue);
  changed_ = true;
  return true;
}

bool SettingsStore::Flush() {
  if (!changed_) return true;
  changed_ = false;
  return disk_->Rewrite(Bytes());
}

std::string SettingsStore::Bytes() const { return EncodeSettings({encoding_, ini_.Bytes(), strayByte_}); }

}  // namespace platform
