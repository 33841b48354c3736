// Runs the profile probe under Wine: a private Wine prefix, a persistent
// wineserver for the whole test run, and one probe start per batch of cases.
//
// Environment:
//   VELK_PROFILE_PROBE  the probe executable (set by the test registration)
//   VELK_WINEPREFIX     a Wine prefix to use and keep; without it a fresh one
//                       is made in the run's temporary folder and removed
//   VELK_WINE64         the 64-bit Wine loader (default: wine64 on PATH, then
//                       /usr/lib/wine/wine64)
//   VELK_WINESERVER     the wineserver (default: wineserver on PATH, then
//                       /usr/lib/wine/wineserver)
#pragma once

#include <string>
#include <vector>

#include "SequenceFormat.h"

namespace differential {

class WineProbe {
 public:
  // Makes the temporary folder and the prefix and starts the wineserver.
  // Throws std::runtime_error when any of it fails.
  WineProbe();
  // Stops the wineserver it started and removes what the run made.
  ~WineProbe();
  WineProbe(const WineProbe&) = delete;
  WineProbe& operator=(const WineProbe&) = delete;

  // Applies the cases through the system's profile functions, all in one probe
  // start, with Wine's processes in the Unix locale `lang` (it sets the ANSI
  // code page: en_US.UTF-8 gives 1252, ja_JP.UTF-8 gives 932).
  // Throws std::runtime_error when the probe fails or reports nonsense.
  std::vector<CaseResult> Run(const std::vector<Case>& cases,
                              const std::string& lang = "en_US.UTF-8");

 private:
  void Start();  // the prefix and the server
  void Stop();   // the server, if started here, and the temporary folder
  // Runs a program to its end with Wine's environment; returns its exit
  // status and leaves its standard error in `errorText`.
  int RunWineProgram(const std::vector<std::string>& argv, const std::string& lang,
                     std::string& errorText);

  std::string tempFolder_;
  std::string prefix_;
  std::string probe_;
  std::string wine64_;
  std::string wineserver_;
  bool serverStarted_ = false;
};

// /a/b as Wine's Windows path: Z:\a\b.
std::string WindowsPath(const std::string& hostPath);

}  // namespace differential
