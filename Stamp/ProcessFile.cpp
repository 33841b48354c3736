#include "ProcessFile.h"

#include "Failure.h"
#include "PathPieces.h"
#include "ResolveSettings.h"
#include "StampFile.h"

namespace stamp {

namespace {

// What a run takes once, at its first argument.
struct Run {
  std::string executablePath;  // empty until the first argument
  std::string settingsPath;
};

Run& ThisRun() {
  static Run run;
  return run;
}

// Beside the executable, or where an installed one keeps its user's settings.
std::string PlaceSettings(const std::string& executablePath) {
  const auto& style = platform::SystemPathStyle();
  const auto& cp = platform::SystemCodePage();
  const std::string beside = SettingsPath(style, cp, executablePath);
  const bool stands = platform::StandingEntry(beside) != platform::EntryKind::None;
  const bool mayCreate = stands || platform::MayCreateIn(SplitPath(style, cp, beside).folderPart);
  return ChooseSettingsPath(beside, stands, mayCreate, mayCreate ? std::string() : platform::UserSettingsFolder());
}

}  // namespace

ProgramIdentity& Identity() {
  static ProgramIdentity identity;
  return identity;
}

const std::string& RunExecutablePath() { return ThisRun().executablePath; }

void ProcessFile(const std::string& argument) {
  ProgramIdentity& identity = Identity();
  Run& run = ThisRun();
  if (run.executablePath.empty()) {
    int errorCode = 0;
    const std::string executablePath = platform::ExecutablePath(errorCode);
    if (executablePath.empty()) RaiseInOutError(errorCode != 0 ? errorCode : 2);
    DeriveIdentity(identity, platform::SystemPathStyle(), platform::SystemCodePage(), executablePath);
    run.settingsPath = PlaceSettings(executablePath);
    run.executablePath = executablePath;
  }
  const StampSettings settings = ResolveSettings(identity, platform::SystemCodePage(), run.settingsPath);
  StampFile(argument, identity, settings, run.executablePath);
}

}  // namespace stamp
