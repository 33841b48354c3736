#include "Stamp/ProcessFile.h"

#include "Stamp/ResolveSettings.h"
#include "Stamp/StampFile.h"

namespace stamp {

ProgramIdentity& Identity() {
  static ProgramIdentity identity;
  return identity;
}

void ProcessFile(const std::string& argument) {
  ProgramIdentity& identity = Identity();
  const std::string executablePath = platform::ExecutablePath();
  DeriveIdentity(identity, platform::SystemPathStyle(), platform::SystemCodePage(), executablePath);
  const StampSettings settings = ResolveSettings(identity, executablePath);
  StampFile(argument, identity, settings, executablePath);
}

}  // namespace stamp
