#!/usr/bin/env bash
# The artefacts are there, one .deb and one tarball, and SHA256SUMS lists
# every file of the dist folder with its right checksum.
#   artefacts.sh DIST-FOLDER
source "$(dirname "$0")/lib.sh"
[ -f "$dist/SHA256SUMS" ] || { echo "no SHA256SUMS in $dist: run scripts/package.sh" >&2; exit 1; }

check "SHA256SUMS holds the right checksums" \
  eval '(cd "$dist" && sha256sum --check --strict --quiet SHA256SUMS)'
listed=$(cut -d' ' -f3- "$dist/SHA256SUMS" | LC_ALL=C sort)
present=$(cd "$dist" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort)
same "SHA256SUMS lists every artefact" "$present" "$listed"
check "the .deb and the tarball are among them" \
  eval 'grep -qx "${deb##*/}" <<< "$listed" && grep -qx "${tarball##*/}" <<< "$listed"'

finish
