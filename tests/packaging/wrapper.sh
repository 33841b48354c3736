#!/usr/bin/env bash
# The wrapper that the file-manager actions run, as the tarball ships it:
# stand-in zenity, kdialog and notify-send on PATH record their arguments.
# A failure shows the error box once, in the first dialog program found, with
# the box's title; success shows nothing; without a dialog program, or when it
# fails, the box goes to standard error; the tool's status is passed on.
#   wrapper.sh DIST-FOLDER
source "$(dirname "$0")/lib.sh"

prefix=$(unpack_tarball "$scratch/tree")
wrapper=$prefix/libexec/velkorane/velkorane-run
tool=$prefix/bin/Velkorane

# One folder of stand-ins per set of dialog programs; PATH holds nothing else,
# so no real dialog program on this machine can answer. Each call leaves one
# file of its arguments, separated by zero bytes.
calls=$scratch/calls
mkdir -p "$calls"
stand_in() {
  local folder=$scratch/path-$1
  shift
  mkdir -p "$folder"
  local program
  for program in "$@"; do
    cat > "$folder/$program" <<EOF
#!/bin/sh
PATH=/usr/bin:/bin
record=\$(mktemp "$calls/$program.XXXXXX")
printf '%s\0' "\$@" > "\$record"
exit \${FAKE_DIALOG_STATUS:-0}
EOF
    chmod 755 "$folder/$program"
  done
  printf '%s\n' "$folder"
}
all_three=$(stand_in all zenity kdialog notify-send)
no_zenity=$(stand_in no-zenity kdialog notify-send)
only_notify=$(stand_in only-notify notify-send)
none=$(stand_in none)

# call_count PROGRAM; recorded PROGRAM: the arguments of its calls, and args
# ARGUMENT...: the arguments expected, both in hexadecimal, so that every byte
# and every boundary between the arguments counts.
call_count() { find "$calls" -name "$1.*" | wc -l; }
recorded() { cat "$calls/$1".* | od -An -tx1 | tr -d ' \n'; }
args() { printf '%s\0' "$@" | od -An -tx1 | tr -d ' \n'; }

# run_wrapper PATH-FOLDER TOOL FILE...: the wrapper in a fresh working folder;
# sets status, out and err.
run_wrapper() {
  local path=$1
  shift
  rm -f "$calls"/*
  set +e
  out=$(cd "$work" && env PATH="$path" "$wrapper" "$@" 2> "$scratch/stderr")
  status=$?
  set -e
  err=$(cat "$scratch/stderr")
}

# A failure of the real tool: a date pattern whose short date holds a slash.
# Its error box, taken from a run without the wrapper, is what must be shown.
work=$scratch/work
mkdir -p "$work"
printf '[Velkorane]\r\nMoveStampType="ddddd"\r\nMoveStampCharacter="_"\r\nMoveSeparatorNoCharacter="-"\r\nMovePrefix=0\r\nMoveOriginalFileName=0\r\nMoveMoveFolder=""\r\n' \
  > "$prefix/bin/Velkorith.ini"
dated_file "$work/report.txt"
set +e
box=$(cd "$work" && "$tool" report.txt 2>&1)
direct_status=$?
set -e
same "the tool itself fails with status 1" 1 "$direct_status"
title=${box%%$'\n'*}
text=${box#*$'\n'}
check "the error box has a title and a text" test -n "$title" -a -n "$text" -a "$title" != "$box"

run_wrapper "$all_three" "$tool" report.txt
same "failure: status 1 passed on" 1 "$status"
same "failure: zenity called once" 1 "$(call_count zenity)"
same "failure: zenity shows the title and the text" \
  "$(args --error --no-markup "--title=$title" "--text=$text")" "$(recorded zenity)"
same "failure: no second dialog" 0 "$(( $(call_count kdialog) + $(call_count notify-send) ))"
same "failure: nothing on standard error when a dialog shows the box" "" "$err"
check "failure: the file is left as it was" test -f "$work/report.txt"

run_wrapper "$no_zenity" "$tool" report.txt
same "without zenity: kdialog called once" 1 "$(call_count kdialog)"
same "without zenity: kdialog shows the title and the text" \
  "$(args --title "$title" --error "$text")" "$(recorded kdialog)"
same "without zenity: no notification" 0 "$(call_count notify-send)"
same "without zenity: status 1" 1 "$status"

run_wrapper "$only_notify" "$tool" report.txt
same "only notify-send: called once" 1 "$(call_count notify-send)"
same "only notify-send: the title and the text" \
  "$(args --urgency=critical --icon=dialog-error --app-name=Velkorane "$title" "$text")" \
  "$(recorded notify-send)"
same "only notify-send: status 1" 1 "$status"

run_wrapper "$none" "$tool" report.txt
same "no dialog program: the box on standard error as the tool wrote it" "$box" "$err"
same "no dialog program: status 1" 1 "$status"

export FAKE_DIALOG_STATUS=255
run_wrapper "$all_three" "$tool" report.txt
unset FAKE_DIALOG_STATUS
same "a failing zenity: called once, nothing else tried" \
  "1 0 0" "$(call_count zenity) $(call_count kdialog) $(call_count notify-send)"
same "a failing zenity: the box on standard error" "$box" "$err"
same "a failing zenity: status 1" 1 "$status"

# Success: the stamped file, no dialog, nothing written.
rm "$prefix/bin/Velkorith.ini"
run_wrapper "$all_three" "$tool" report.txt
same "success: status 0" 0 "$status"
same "success: no dialog" 0 "$(find "$calls" -type f | wc -l)"
same "success: nothing on standard error or output" "" "$err$out"
check "success: the file is stamped" test -f "$work/report_20040619.txt" -a ! -e "$work/report.txt"

# Stand-in tools for what the real one does not show: a text that markup,
# escapes or word splitting would change; a status other than 1; output.
# fake_tool NAME OUTPUT ERROR STATUS
fake_tool() {
  printf '%s' "$2" > "$scratch/$1.out"
  printf '%s\n' "$3" > "$scratch/$1.err"
  printf '#!/bin/sh\n/bin/cat "%s.out"\n/bin/cat "%s.err" >&2\nexit %s\n' "$scratch/$1" "$scratch/$1" "$4" \
    > "$scratch/$1"
  chmod 755 "$scratch/$1"
}
awkward=$'Some title\nline <b>one</b> & \\n \'two\' "three" $HOME `id` %s\n  indented line'
fake_tool awkward "" "$awkward" 1
run_wrapper "$all_three" "$scratch/awkward" "a file" b
same "an awkward text reaches zenity unchanged" \
  "$(args --error --no-markup "--title=Some title" "--text=${awkward#*$'\n'}")" "$(recorded zenity)"
run_wrapper "$no_zenity" "$scratch/awkward"
same "an awkward text reaches kdialog unchanged" \
  "$(args --title "Some title" --error "${awkward#*$'\n'}")" "$(recorded kdialog)"
run_wrapper "$none" "$scratch/awkward"
same "an awkward text reaches standard error unchanged" "$awkward" "$err"

fake_tool other 'printed' 'not an error box' 3
run_wrapper "$all_three" "$scratch/other" x
same "status 3: passed on" 3 "$status"
same "status 3: no dialog" 0 "$(find "$calls" -type f | wc -l)"
same "status 3: the tool's standard error passed on" "not an error box" "$err"
same "the tool's standard output passed on" "printed" "$out"

run_wrapper "$all_three" "$scratch/missing-tool"
same "a missing tool: status 127, no dialog" "127 0" "$status $(find "$calls" -type f | wc -l)"

run_wrapper "$all_three"
same "no tool named: usage, status 2" 2 "$status"

finish
