#!/bin/sh
# Checks the PE headers of the Windows executables: GUI subsystem, the code
# of the build's machine (i386 for win32, x86-64 for win64), and imports of
# system DLLs only (the static link must leave no compiler runtime DLL).
# Usage: scripts/check-pe.sh [build-folder]   (default: the repo's build/)
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
failures=0

fail() {
  echo "check-pe: FAIL: $*" >&2
  failures=$((failures + 1))
}

# The x86-64 MinGW objdump reads both PE formats, so a build of the wrong
# machine is named as such; the i686 one and the host's serve as fallbacks.
pick_objdump() {
  for tool in x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump objdump; do
    if command -v "$tool" >/dev/null 2>&1; then
      echo "$tool"
      return 0
    fi
  done
  return 1
}

# The DLLs that every Windows system has; names compare without letter case.
is_system_dll() {
  case $(echo "$1" | tr '[:upper:]' '[:lower:]') in
    kernel32.dll | user32.dll | msvcrt.dll | advapi32.dll | api-ms-win-crt-*.dll) return 0 ;;
    *) return 1 ;;
  esac
}

check_exe() {  # exe objdump expected-format
  exe=$1 tool=$2 format=$3
  before=$failures
  if ! headers=$("$tool" -p "$exe" 2>&1); then
    fail "$exe: $tool cannot read it: $headers"
    return
  fi
  actual=$(printf '%s\n' "$headers" | sed -n 's/.*file format \([^ ]*\).*/\1/p' | head -n 1)
  [ "$actual" = "$format" ] || fail "$exe: file format is '${actual:-unknown}', expected $format"
  subsystem=$(printf '%s\n' "$headers" | awk '$1 == "Subsystem" { print $2; exit }')
  [ "$subsystem" = "00000002" ] ||
    fail "$exe: subsystem is '${subsystem:-none}', expected 00000002 (Windows GUI)"
  dlls=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name:[[:space:]]*//p')
  [ -n "$dlls" ] || fail "$exe: no imported DLL found in the headers"
  for dll in $dlls; do
    is_system_dll "$dll" || fail "$exe: imports $dll, which is no system DLL (is the link static?)"
  done
  [ "$failures" -eq "$before" ] && echo "check-pe: ok: $exe: $actual, GUI, imports: $(echo $dlls)"
}

for pair in win32:pei-i386 win64:pei-x86-64; do
  preset=${pair%%:*}
  format=${pair#*:}
  if ! tool=$(pick_objdump); then
    fail "no objdump found (install binutils-mingw-w64)"
    break
  fi
  for name in Velkorane Velkorith; do
    exe=$build/$preset/bin/$name.exe
    if [ -f "$exe" ]; then
      check_exe "$exe" "$tool" "$format"
    else
      fail "$exe is missing (build the $preset preset first)"
    fi
  done
done

if [ "$failures" -ne 0 ]; then
  echo "check-pe: $failures failure(s)" >&2
  exit 1
fi
echo "check-pe: all Windows executables pass"
