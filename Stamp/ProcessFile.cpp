#include "ProcessFile.h"

#include "Failure.h"
#include "ResolveSettings.h"
#include "StampFile.h"

namespace stamp {

namespace {

std::string& ExecutablePathOfRun() {
  static std::string path;
  return path;
}

}  // namespace

ProgramIdentity& Identity() {
  static ProgramIdentity identity;
  return identity;
}

const std::string& RunExecutablePath() { return ExecutablePathOfRun(); }

void ProcessFile(const std::string& argument) {
  ProgramIdentity& identity = Identity();
  std::string& executablePath = ExecutablePathOfRun();
  if (executablePath.empty()) {
    int errorCode = 0;
    executablePath = platform::ExecutablePath(errorCode);
    if (executablePath.empty()) RaiseInOutError(errorCode != 0 ? errorCode : 2);
    DeriveIdentity(identity, platform::SystemPathStyle(), platform::SystemCodePage(), executablePath);
  }
  const StampSettings settings =
      ResolveSettings(identity, platform::SystemCodePage(),
                      SettingsPath(platform::SystemPathStyle(), platform::SystemCodePage(), executablePath));
  StampFile(argument, identity, settings, executablePath);
}

}  // namespace stamp
