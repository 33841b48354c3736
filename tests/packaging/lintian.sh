#!/usr/bin/env bash
# lintian on the .deb: no error and no warning. What it would flag on purpose
# (the statically linked executables) the package explains in its overrides,
# which lintian prints with their reasons. Its control fields as Debian wants
# them for this tool.
#   lintian.sh DIST-FOLDER
source "$(dirname "$0")/lib.sh"

set +e
lintian --fail-on error,warning --display-info "$deb"
status=$?
set -e
same "lintian: no error or warning" 0 "$status"
# The overrides, shown with their reasons (lintian ends with status 2 when
# asked to show them, so that run counts for nothing else).
lintian --show-overrides "$deb" 2>/dev/null | grep '^[NO]:' || true
dpkg-deb -x "$deb" "$scratch/tree"
same "the overrides hide only the statically linked executables" \
  "velkorane: statically-linked-binary [usr/bin/Velkorane]
velkorane: statically-linked-binary [usr/bin/Velkorith]" \
  "$(grep -v '^#' "$scratch/tree/usr/share/lintian/overrides/velkorane")"

field() { dpkg-deb --field "$deb" "$1"; }
same "section utils" utils "$(field Section)"
same "priority optional" optional "$(field Priority)"
check "a maintainer with an address" grep -Eq '^[^<>]+ <[^@<> ]+@[^@<> ]+>$' <<< "$(field Maintainer)"
check "a summary and a long description" test "$(field Description | wc -l)" -ge 3
check "depends on the C library's run-time data (libc6)" grep -q 'libc6 (>= ' <<< "$(field Depends)"
check "the dialog programs only suggested" \
  eval '[ "$(field Suggests)" = "zenity | kdialog | libnotify-bin" ] && ! grep -Eq "zenity|kdialog|libnotify" <<< "$(field Depends)"'
check "the copyright file in machine-readable form" \
  grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$scratch/tree/usr/share/doc/velkorane/copyright"

finish
