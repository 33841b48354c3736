#!/usr/bin/env bash
# velkorane-user-setup from an unpacked tarball, below a folder whose name
# needs quoting: where it writes the actions and with which permission bits,
# that each action runs the right build on the files it is given (the desktop
# entry as GLib launches it, the Nautilus and Nemo scripts as those file
# managers start them), that the service menu runs the same command lines, and
# that --uninstall removes what it wrote and nothing else.
#   user-setup.sh DIST-FOLDER
source "$(dirname "$0")/lib.sh"

# GLib cannot load an entry whose program path holds a %, so the folder name
# has every other character that needs quoting.
prefix=$(unpack_tarball "$scratch/my apps \$HOME \`id\` \"q\" 'a' &;()<>|~*?# 日本")
setup=$prefix/bin/velkorane-user-setup
data=$scratch/data
export XDG_DATA_HOME=$data

"$setup"
listing() { (cd "$data" && find . -type f ! -name mimeinfo.cache -printf '%M %P\n' | LC_ALL=C sort); }
expected_listing=$(cat <<'EOF'
-rw-r--r-- applications/velkorane.desktop
-rw-r--r-- applications/velkorith.desktop
-rwxr-xr-x kio/servicemenus/velkorane.desktop
-rwxr-xr-x nautilus/scripts/Velkorane
-rwxr-xr-x nautilus/scripts/Velkorith
-rwxr-xr-x nemo/scripts/Velkorane
-rwxr-xr-x nemo/scripts/Velkorith
EOF
)
same "the files written, the service menu executable as Dolphin wants it" \
  "$expected_listing" "$(listing)"
before=$(cd "$data" && find . -type f ! -name mimeinfo.cache -exec sha256sum {} + | LC_ALL=C sort)
"$setup"
same "a second run writes the same files" \
  "$before" "$(cd "$data" && find . -type f ! -name mimeinfo.cache -exec sha256sum {} + | LC_ALL=C sort)"
check "the desktop entries are in the menu cache for every file type" \
  grep -qx 'application/octet-stream=velkorane.desktop;velkorith.desktop;' "$data/applications/mimeinfo.cache"

# wait_for FILE: an action started by GLib runs apart from the launcher.
wait_for() {
  local tries=0
  while [ ! -e "$1" ] && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
  [ -e "$1" ]
}

work=$scratch/work
dated_file "$work/one.txt"
dated_file "$work/two words.txt"
check "GLib loads the Velkorane entry and starts it" \
  gio launch "$data/applications/velkorane.desktop" "$work/one.txt" "$work/two words.txt"
check "the Velkorane entry, launched by GLib, renames every file" \
  eval 'wait_for "$work/two words_20040619.txt" && wait_for "$work/one_20040619.txt" &&
        [ ! -e "$work/one.txt" ] && [ ! -e "$work/two words.txt" ]'
check "GLib loads the Velkorith entry and starts it" \
  gio launch "$data/applications/velkorith.desktop" "$work/one_20040619.txt"
check "the Velkorith entry, launched by GLib, copies the file" \
  eval 'wait_for "$work/one_20040619_20040619.txt" && [ -f "$work/one_20040619.txt" ]'

# Nautilus and Nemo start a script in the shown folder, the selected files
# named relative to it.
for manager in nautilus nemo; do
  dated_file "$work/$manager.txt"
  (cd "$work" && "$data/$manager/scripts/Velkorith" "$manager.txt") || true
  (cd "$work" && "$data/$manager/scripts/Velkorane" "$manager.txt") || true
  check "the $manager scripts: Velkorith copies, then Velkorane renames" \
    test -f "$work/${manager}_20040619.txt" -a -f "$work/${manager}_20040619-01.txt" -a ! -e "$work/$manager.txt"
done

# The service menu's command lines are those of the desktop entries, which
# GLib has just run.
exec_line() { grep '^Exec=' "$1"; }
same "the service menu runs what the desktop entries run" \
  "$(exec_line "$data/applications/velkorane.desktop")
$(exec_line "$data/applications/velkorith.desktop")" \
  "$(exec_line "$data/kio/servicemenus/velkorane.desktop")"

# --uninstall: a file of the user's own under one of the names stays.
printf '#!/bin/sh\necho mine\n' > "$data/nemo/scripts/Velkorith"
printf 'keep\n' > "$data/nautilus/scripts/Other"
"$setup" --uninstall
same "--uninstall removes what the setup wrote, not the user's own files" \
  "$(printf '%s\n' '-rw-r--r-- nautilus/scripts/Other' '-rwxr-xr-x nemo/scripts/Velkorith')" "$(listing)"
check "--uninstall takes the entries out of the menu cache" \
  eval '! grep -q velkorane "$data/applications/mimeinfo.cache"'
"$setup" --uninstall
pass "--uninstall a second time succeeds"

# Without the executables beside it, the setup writes nothing.
cp "$setup" "$scratch/alone"
rm -rf "$data"
set +e
message=$("$scratch/alone" 2>&1)
status=$?
set -e
same "alone: status 1" 1 "$status"
check "alone: it names what is missing" grep -q 'Velkorane is missing' <<< "$message"
check "alone: nothing written" test ! -e "$data"

finish
