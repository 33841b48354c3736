// The driver of the end-to-end tests: it runs the real executables in fresh
// temporary folders and observes what they leave behind. The same cases run
// the native build and the Windows build under Wine; Runner.h tells how.
//   Tree.h           snapshots of a folder and their comparison
//   Run.h            what a run is given and what it leaves
//   ErrorBoxReader.h the error box, from standard error or Wine's relay trace
//   Runner.h         starting the programs, natively or under Wine
//   Privilege.h      running as a user that may not write
//   Case.h           one case folder
//   Expectations.h   quiet success, or one error box
//   SettingsTexts.h  the settings file's expected texts
#pragma once

#include "Case.h"
#include "ErrorBoxReader.h"
#include "Expectations.h"
#include "Privilege.h"
#include "Run.h"
#include "Runner.h"
#include "SettingsTexts.h"
#include "Tree.h"
