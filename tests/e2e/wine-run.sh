#!/bin/sh
# Runs one Windows executable of the end-to-end suite under Wine. The suite
# calls it as VELK_RUNNER: wine-run.sh PROGRAM.exe ARGUMENTS...
# Placeholder: the Windows side (private WINEPREFIX, persistent wineserver,
# relay trace of the error box) is finished with the Windows builds.
# Debian installs wine64 outside PATH.
PATH="$PATH:/usr/lib/wine"
exec wine64 "$@"
