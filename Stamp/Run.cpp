#include "Run.h"

#include "Failure.h"
#include "SettingsLocation.h"

namespace stamp {

Run StartRun(const std::string& name) {
  Run run;
  run.style = &platform::SystemPathStyle();
  run.cp = &platform::SystemCodePage();
  run.files = &platform::SystemFiles();
  const platform::ExecutableLocation executable = platform::ExecutablePath();
  if (executable.path.empty()) {
    RaiseInOutError(executable.error != platform::SystemError::None ? executable.error
                                                                     : platform::SystemError::FileNotFound);
  }
  // A link started under a name of its own is a renamed copy; the settings
  // file still lies by the executable itself.
  const std::string link = platform::StartedThroughLink(executable.path);
  run.executablePath = link.empty() ? executable.path : link;
  run.identity.Name = name;
  DeriveIdentity(run.identity, *run.style, *run.cp, run.executablePath);
  const SettingsPlace settings = PlaceSettings(*run.files, *run.style, *run.cp, executable.path);
  run.settingsPath = settings.path;
  run.settingsMayBeMade = settings.mayBeMade;
  return run;
}

}  // namespace stamp
