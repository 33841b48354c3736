#!/bin/sh
# Checks the PE headers of the Windows executables: GUI subsystem, the code
# of the build's machine (i386 for win32, x86-64 for win64), and imports of
# system DLLs only (the static link must leave no compiler runtime DLL).
# Then their resources: exactly one application manifest, whose settings are
# read as XML (namespaces included, since Windows ignores a setting in the
# wrong one), and an icon group first in line, with every size Explorer uses.
# Needs wrestool and icotool (icoutils) and xmllint (libxml2-utils).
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
    # Every start would load it: under Wine that doubles a run's start-up. The
    # error box and the drop target load it when they need it.
    [ "$(echo "$dll" | tr '[:upper:]' '[:lower:]')" != user32.dll ] ||
      fail "$exe: imports user32.dll at start-up (load it where it is needed)"
  done
  [ "$failures" -eq "$before" ] && echo "check-pe: ok: $exe: $actual, GUI, imports: $(echo $dlls)"
}

# The manifest of the executable being checked, and one value read from it.
manifest=""
manifest_value() {  # xpath
  printf '%s' "$manifest" | xmllint --xpath "$1" - 2>/dev/null
}

# The settings namespaces of <windowsSettings>.
ws2005=http://schemas.microsoft.com/SMI/2005/WindowsSettings
ws2016=http://schemas.microsoft.com/SMI/2016/WindowsSettings

expect_manifest() {  # exe what xpath expected
  actual=$(manifest_value "$3")
  [ "$actual" = "$4" ] || fail "$1: manifest: $2 is '$actual', expected '$4'"
}

check_manifest() {  # exe name
  exe=$1 name=$2
  listing=$(wrestool -l "$exe" 2>&1) || { fail "$exe: wrestool cannot read it: $listing"; return; }
  # Exactly one: with a second manifest (a toolchain's default one linked in
  # too, say) it would be up to the loader which of them applies.
  count=$(printf '%s\n' "$listing" | grep -c -- '--type=24 ')
  if [ "$count" -ne 1 ]; then
    fail "$exe: $count application manifests (RT_MANIFEST), expected exactly 1"
    [ "$count" -eq 0 ] && return
  fi
  if ! manifest=$(wrestool -x --raw --type=24 --name=1 "$exe" 2>/dev/null) || [ -z "$manifest" ]; then
    fail "$exe: no application manifest with id 1 (RT_MANIFEST 1)"
    return
  fi
  if ! problems=$(printf '%s' "$manifest" | xmllint --noout - 2>&1); then
    fail "$exe: the manifest is no well-formed XML (Windows refuses to start it): $problems"
    return
  fi
  asm1="*[local-name()='assembly' and namespace-uri()='urn:schemas-microsoft-com:asm.v1']"
  expect_manifest "$exe" "the program's assemblyIdentity name" \
    "string(/$asm1/*[local-name()='assemblyIdentity']/@name)" "Velkorane.$name"
  level="//*[local-name()='trustInfo']//*[local-name()='requestedExecutionLevel']"
  expect_manifest "$exe" "requestedExecutionLevel" "string($level/@level)" asInvoker
  expect_manifest "$exe" "uiAccess" "string($level/@uiAccess)" false
  # Windows 7, 8, 8.1, and 10 and 11.
  for guid in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
              1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
    expect_manifest "$exe" "supportedOS {$guid}" \
      "count(//*[namespace-uri()='urn:schemas-microsoft-com:compatibility.v1' and local-name()='supportedOS'][translate(@Id, 'ABCDEF', 'abcdef')='{$guid}'])" 1
  done
  setting="//*[local-name()='windowsSettings']/*"
  expect_manifest "$exe" "longPathAware" \
    "normalize-space($setting[local-name()='longPathAware' and namespace-uri()='$ws2016'])" true
  expect_manifest "$exe" "dpiAware" \
    "normalize-space($setting[local-name()='dpiAware' and namespace-uri()='$ws2005'])" true/pm
  expect_manifest "$exe" "dpiAwareness" \
    "normalize-space($setting[local-name()='dpiAwareness' and namespace-uri()='$ws2016'])" "PerMonitorV2, PerMonitor"
  controls="//*[local-name()='dependency']/*[local-name()='dependentAssembly']/*[local-name()='assemblyIdentity'][@name='Microsoft.Windows.Common-Controls']"
  expect_manifest "$exe" "the Common Controls dependency" \
    "concat($controls/@version, ' ', $controls/@publicKeyToken)" "6.0.0.0 6595b64144ccf1df"
}

# Explorer and the Send To menu show the first icon group of the executable.
check_icon() {  # exe
  exe=$1
  # wrestool quotes a name (named groups come before numbered ones).
  first=$(wrestool -l --type=14 "$exe" 2>/dev/null |
    sed -n 's/.*--name=\([^ ]*\) .*/\1/p' | head -n 1 | tr -d "'")
  if [ -z "$first" ]; then
    fail "$exe: no icon (no group icon resource, RT_GROUP_ICON)"
    return
  fi
  wrestool -x --type=14 --name="$first" "$exe" >"$work/icon.ico" 2>/dev/null
  sizes=$(icotool -l "$work/icon.ico" 2>/dev/null | sed -n 's/.*--width=\([0-9]*\) --height=\([0-9]*\).*/\1x\2/p')
  if [ -z "$sizes" ]; then
    fail "$exe: the first icon group ($first) holds no readable image"
    return
  fi
  for size in 16x16 24x24 32x32 48x48 256x256; do
    printf '%s\n' "$sizes" | grep -qx "$size" ||
      fail "$exe: the first icon group ($first) has no $size image (has: $(echo $sizes))"
  done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

resource_tools=yes
for tool in wrestool icotool xmllint; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    fail "no $tool found (install icoutils and libxml2-utils): the resources go unchecked"
    resource_tools=no
  fi
done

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
      if [ "$resource_tools" = yes ]; then
        before=$failures
        check_manifest "$exe" "$name"
        check_icon "$exe"
        [ "$failures" -eq "$before" ] && echo "check-pe: ok: $exe: manifest, icon"
      fi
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
