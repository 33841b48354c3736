// The entry point: hands every command-line argument, in order, to the
// per-file routine, and ends the run with the error box when one fails.
#include "ErrorBox.h"
#include "Failure.h"
#include "PathPieces.h"
#include "ProcessFile.h"
#include "platform.h"

#ifndef PROGRAM_IDENTITY
#error "the build sets PROGRAM_IDENTITY to the executable's identity"
#endif

int main(int argc, char** argv) {
  stamp::Identity().Name = PROGRAM_IDENTITY;
  try {
    for (const std::string& argument : platform::CommandLineArguments(argc, argv)) {
      stamp::ProcessFile(argument);
    }
  } catch (const stamp::Failure& failure) {
    // The executable as it was at the start of the run; where the system
    // could not say, the name it was started by.
    const std::string& executablePath = stamp::RunExecutablePath();
    const std::string executableFileName =
        stamp::SplitPath(platform::SystemPathStyle(), platform::SystemCodePage(),
                         executablePath.empty() && argc > 0 ? std::string(argv[0]) : executablePath)
            .fileName;
    platform::ShowErrorBox(
        stamp::ErrorBoxTitle(),
        stamp::ErrorBoxText(failure.Kind(), platform::SystemTextToUtf8(executableFileName),
                            platform::ImageOffset(failure.RaiseSite()), failure.Message()));
    return 1;
  }
  return 0;
}
