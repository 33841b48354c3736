// The settings engine, one for every system: the settings file's text in
// memory in the encoding the file has (SettingsEncoding.h), read and written
// by the profile rules (IniText), and put on disk in one rewrite when the
// store is flushed. What differs between systems comes in from outside: the
// ANSI code page and the case mapping (SettingsCodePage), and the file on
// disk (SettingsDisk: reading it whole under a lock, and its rewrite).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "IniText.h"
#include "Profile.h"
#include "SettingsEncoding.h"
#include "TextUtil.h"

namespace platform {

// The system's side of the texts. Texts of the core are in the core's code
// page (SystemCodePage); the Unicode encodings of a settings file give the
// core UTF-8, which is the core's own on Windows and a UTF-8 locale's, and
// what the names on disk most likely are in any other locale.
class SettingsCodePage {
 public:
  virtual ~SettingsCodePage() = default;
  // How the ANSI code page's characters are stepped.
  virtual const textutil::CodePage& Ansi() const = 0;
  // A text of the ANSI code page in the core's, every byte kept: one that
  // the code page cannot decode comes back as it was through ToAnsi.
  virtual std::string FromAnsi(std::string_view ansi) const = 0;
  // A core text in the ANSI code page; each character that the code page
  // cannot spell becomes "?", and `exact` is set false.
  virtual std::string ToAnsi(std::string_view text, bool& exact) const = 0;
  // The key by which a section or key name is matched: its letter case
  // folded by the system's own case mapping. `utf8`: the name is UTF-8, else
  // in the ANSI code page.
  virtual std::string FoldedName(std::string_view name, bool utf8) const = 0;
};

// A system whose ANSI code page is the core's own (Linux: the locale's):
// nothing to convert, ASCII letters folded.
class CoreCodePage : public SettingsCodePage {
 public:
  explicit CoreCodePage(const textutil::CodePage& cp) : cp_(cp) {}
  const textutil::CodePage& Ansi() const override { return cp_; }
  std::string FromAnsi(std::string_view ansi) const override { return std::string(ansi); }
  std::string ToAnsi(std::string_view text, bool&) const override { return std::string(text); }
  std::string FoldedName(std::string_view name, bool utf8) const override;

 private:
  textutil::CodePage cp_;
};

// The system's side of the file, for one opening. The file was read whole
// under the system's lock before the store was made; the lock is let go when
// this object goes.
class SettingsDisk {
 public:
  virtual ~SettingsDisk() = default;
  // At the first write: whether the file may be written, checked by what the
  // rewrite itself needs (its temporary file made, or the file opened for
  // writing in place). false: nothing is written.
  virtual bool PrepareRewrite() = 0;
  // The whole file as `bytes`, put in place at once where the folder allows
  // it. false when it failed.
  virtual bool Rewrite(const std::string& bytes) = 0;
};

class SettingsStore final : public Profile {
 public:
  // `bytes`: the file as read, none when it does not exist.
  SettingsStore(std::optional<std::string> bytes, const SettingsCodePage& codePage,
                std::unique_ptr<SettingsDisk> disk);

  std::string Read(const std::string& section, const std::string& key, const std::string& fallback) override;
  bool Write(const std::string& section, const std::string& key, const std::string& value) override;
  bool Flush() override;

  SettingsEncoding Encoding() const { return encoding_; }
  // The file's bytes as the next rewrite would leave them.
  std::string Bytes() const;

 private:
  bool Unicode() const { return encoding_ != SettingsEncoding::Ansi; }
  // A core text as the working text spells it; `exact` false where it cannot.
  std::string ToWorking(std::string_view text, bool& exact) const;
  std::string FromWorking(std::string value) const;
  // The value of a key as the working text holds it.
  std::optional<std::string> Find(const std::string& section, const std::string& key);
  // A new or plain ASCII file takes on UTF-8 (no bytes change) rather than
  // hold a "?" for a character the ANSI code page cannot spell.
  bool TakeUtf8();
  void Reindex(std::string text);

  const SettingsCodePage& codePage_;
  std::unique_ptr<SettingsDisk> disk_;
  SettingsEncoding encoding_;
  std::string strayByte_;
  textutil::IniText ini_;
  bool asciiOnly_ = true;   // the working text holds no byte above 0x7F
  bool prepared_ = false;   // the disk has taken the first write
  bool changed_ = false;    // written since the file was read
  // The last look-up and what it found: the resolution of an option asks for
  // one key of one section up to three times in a row (as the build's
  // section, as the executable's, and to see whether to write it back).
  struct LastFind {
    std::string section, key;
    std::optional<std::string> value;
  };
  std::optional<LastFind> lastFind_;
};

}  // namespace platform
