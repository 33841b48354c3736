// Runs the profile probe under Wine: one Wine session (private prefix,
// persistent wineserver) for the whole test run, and one probe start per batch
// of cases.
//
// Environment:
//   VELK_PROFILE_PROBE  the probe executable (set by the test registration)
//   and those of support::WineSession (VELK_WINEPREFIX, VELK_WINE64,
//   VELK_WINESERVER)
#pragma once

#include <string>
#include <vector>

#include "SequenceFormat.h"
#include "WineSession.h"

namespace differential {

class WineProbe {
 public:
  // Finds the probe and starts the Wine session.
  // Throws std::runtime_error when any of it fails.
  WineProbe();
  WineProbe(const WineProbe&) = delete;
  WineProbe& operator=(const WineProbe&) = delete;

  // Applies the cases through the system's profile functions, all in one probe
  // start, with Wine's processes in the Unix locale `lang` (it sets the ANSI
  // code page: en_US.UTF-8 gives 1252, ja_JP.UTF-8 gives 932).
  // Throws std::runtime_error when the probe fails or reports nonsense.
  std::vector<CaseResult> Run(const std::vector<Case>& cases,
                              const std::string& lang = "en_US.UTF-8");

 private:
  static std::string FindProbe();

  std::string probe_;
  support::WineSession session_;
};

}  // namespace differential
