// The settings store: every read and write of the settings file goes through
// one of these, opened for one argument and closed before its file is touched.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Files.h"
#include "Profile.h"

namespace stamp {

class SettingsFile {
 public:
  // The settings file at `path` (system code page) among `files`; one that
  // exists but cannot be read ends the run with EIniFileException. Where it
  // may not be made (`mayBeMade` false: it was missing, and its folder takes
  // no new file), every write raises EIniFileException.
  static SettingsFile Open(platform::Files& files, const std::string& path, bool mayBeMade = true);

  // A store over `profile`; `path` names the file in failures.
  SettingsFile(std::string path, std::unique_ptr<platform::Profile> profile)
      : path_(std::move(path)), profile_(std::move(profile)) {}

  std::string ReadText(const std::string& section, const std::string& key,
                       const std::string& fallback);
  std::int32_t ReadNumber(const std::string& section, const std::string& key,
                          std::int32_t fallback);
  // Raise EIniFileException when the file may not be written. The writes
  // are made in memory and put on disk together by Close.
  void WriteText(const std::string& section, const std::string& key, const std::string& value);
  void WriteNumber(const std::string& section, const std::string& key, std::int32_t value);
  // Every write on disk; EIniFileException when that rewrite fails. The
  // store is not used after it.
  void Close();

 private:
  std::string path_;
  std::unique_ptr<platform::Profile> profile_;
  bool mayBeMade_ = true;
};

}  // namespace stamp
