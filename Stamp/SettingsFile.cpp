#include "SettingsFile.h"

#include "Failure.h"
#include "SettingsNumber.h"

namespace stamp {

SettingsFile SettingsFile::Open(platform::Files& files, const std::string& path, bool mayBeMade) {
  platform::OpenedProfile opened = files.OpenProfile(path);
  if (!opened.profile) RaiseIniFileUnreadable(path);
  SettingsFile file(path, std::move(opened.profile));
  file.mayBeMade_ = mayBeMade;
  return file;
}

std::string SettingsFile::ReadText(const std::string& section, const std::string& key,
                                   const std::string& fallback) {
  return profile_->Read(section, key, fallback);
}

std::int32_t SettingsFile::ReadNumber(const std::string& section, const std::string& key,
                                      std::int32_t fallback) {
  return ParseSettingsNumber(ReadText(section, key, std::string()), fallback);
}

void SettingsFile::WriteText(const std::string& section, const std::string& key,
                             const std::string& value) {
  if (!mayBeMade_ || !profile_->Write(section, key, value)) RaiseIniFileException(path_);
}

void SettingsFile::WriteNumber(const std::string& section, const std::string& key,
                               std::int32_t value) {
  WriteText(section, key, std::to_string(value));
}

// All of the argument's write-backs reach the disk here, in one rewrite: one
// that fails is the write failure that the first of them would have met, and
// ends the run before the argument's file is touched.
void SettingsFile::Close() {
  const bool written = profile_->Flush();
  profile_.reset();
  if (!written) RaiseIniFileException(path_);
}

}  // namespace stamp
