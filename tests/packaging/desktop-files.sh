#!/usr/bin/env bash
# desktop-file-validate on every desktop file: those in the .deb and those that
# velkorane-user-setup writes for a tree unpacked below a folder whose name
# needs every kind of quoting in an Exec line. A desktop entry passes with no
# word at all (no error, warning or hint). The Dolphin service menu is KDE's
# format (Type=Service), for which the validator knows only two complaints:
# MimeType and Actions outside an application; it may report those and
# nothing else, so its action groups are checked like any entry's.
#   desktop-files.sh DIST-FOLDER
source "$(dirname "$0")/lib.sh"

service_menu_complaints() {
  printf '%s: error: key "%s" is present in group "Desktop Entry", but the type is "Service" while this key is only valid for type "Application"\n' \
    "$1" MimeType "$1" Actions
}

validate() {
  local file=$1 output
  set +e
  output=$(desktop-file-validate "$file" 2>&1)
  set -e
  case $file in
    */kio/servicemenus/*) same "$2: only the two complaints of any service menu" \
                            "$(service_menu_complaints "$file")" "$output" ;;
    *) same "$2: valid, no warning or hint" "" "$output" ;;
  esac
}

# Those of the package.
dpkg-deb -x "$deb" "$scratch/deb"
mapfile -t packaged < <(cd "$scratch/deb" && find . -name '*.desktop' | LC_ALL=C sort)
same "the package holds two desktop entries and one service menu" \
  "./usr/share/applications/velkorane.desktop ./usr/share/applications/velkorith.desktop ./usr/share/kio/servicemenus/velkorane.desktop" \
  "${packaged[*]}"
for file in "${packaged[@]}"; do
  validate "$scratch/deb/${file#./}" "package ${file#./}"
done

# Those of a user.
awkward="$scratch/my apps \$HOME \`id\` \"q\" 'a' %f &;()<>|~*?# 日本"
prefix=$(unpack_tarball "$awkward")
XDG_DATA_HOME=$scratch/data "$prefix/bin/velkorane-user-setup"
mapfile -t written < <(cd "$scratch/data" && find . -name '*.desktop' | LC_ALL=C sort)
same "the setup writes two desktop entries and one service menu" \
  "./applications/velkorane.desktop ./applications/velkorith.desktop ./kio/servicemenus/velkorane.desktop" \
  "${written[*]}"
for file in "${written[@]}"; do
  validate "$scratch/data/${file#./}" "user ${file#./}"
done

finish
