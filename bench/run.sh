#!/usr/bin/env bash
# The tools against a minimal C program doing the same job, and the copy build
# against cp + sync, all measured in one run and printed as one table. Only
# the ratios mean anything: every pair is measured side by side, moments apart.
#
#   bash bench/run.sh [--quick] [--no-build]
#
# --quick     small workloads and two timed runs each: checks that every
#             contender works and produces the right files, asserts no timing
# --no-build  use the tools already built in $BENCH_BUILD
#
# BENCH_BUILD  build folder of the tools (default: build/native, preset native)
# BENCH_KEEP=1 keep the scratch folder (workloads, hyperfine and strace logs)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${BENCH_BUILD:-$root/build/native}
quick=0
make_tools=1
[ "${BENCH_NO_BUILD:-0}" = 1 ] && make_tools=0
for argument in "$@"; do
  case $argument in
    --quick) quick=1 ;;
    --no-build) make_tools=0 ;;
    *) echo "usage: bash bench/run.sh [--quick] [--no-build]" >&2; exit 2 ;;
  esac
done

missing=()
for command in cc hyperfine strace perl; do
  command -v "$command" >/dev/null || missing+=("$command")
done
[ -x /usr/bin/time ] || missing+=(/usr/bin/time)
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench: missing ${missing[*]} (Debian packages: gcc hyperfine strace time perl)" >&2
  exit 2
fi

if [ "$quick" = 1 ]; then
  files=20; numbered=102; big_args=3; copy_mb=5
  one_timing=(--runs 2); timing=(--runs 2); big_timing=(--runs 2); copy_timing=(--runs 2)
else
  files=1000; numbered=1000; big_args=20; copy_mb=300
  # hyperfine fills about 3 seconds a command, within these bounds.
  one_timing=(--warmup 5 --min-runs 60)
  timing=(--warmup 1 --min-runs 10 --max-runs 30)
  big_timing=(--min-runs 3 --max-runs 10)
  copy_timing=(--warmup 1 --min-runs 5 --max-runs 10)
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velk-bench.XXXXXX")
wine_running=0
cleanup() {
  if [ "$wine_running" = 1 ]; then "$wineserver" -k >/dev/null 2>&1 || true; fi
  if [ "${BENCH_KEEP:-0}" != 1 ]; then rm -rf "$scratch"; fi
}
trap cleanup EXIT
if [ "${BENCH_KEEP:-0}" = 1 ]; then
  echo "bench: scratch folder $scratch (kept)" >&2
fi
log=$scratch/log
mkdir -p "$log"
note() { echo "bench: $*" >&2; }
fail() { echo "bench: FAILED: $*" >&2; exit 1; }

# --- the contenders -------------------------------------------------------

if [ "$make_tools" = 1 ]; then
  note "building the tools in $build"
  # A folder configured already (perhaps with the tests on) is only built,
  # never configured anew, so that its other users keep their options.
  if [ ! -f "$build/CMakeCache.txt" ]; then
    (cd "$root" && cmake --preset native -B "$build" -DVELKORANE_TESTS=OFF) >"$log/configure" 2>&1 ||
      { cat "$log/configure" >&2; fail "configuring $build"; }
  fi
  cmake --build "$build" -j2 --target Velkorane Velkorith >"$log/build" 2>&1 ||
    { tail -40 "$log/build" >&2; fail "building in $build"; }
  # The capture-time helper, where the build has it (libexiv2 found).
  if cmake --build "$build" --target help 2>/dev/null | grep -q 'velkorane-capture-time'; then
    cmake --build "$build" -j2 --target velkorane-capture-time >>"$log/build" 2>&1 ||
      { tail -40 "$log/build" >&2; fail "building the capture-time helper in $build"; }
  fi
fi
for tool in Velkorane Velkorith; do
  [ -x "$build/bin/$tool" ] || fail "$build/bin/$tool missing (build it, or set BENCH_BUILD)"
done
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
case $build_type in
  Release|RelWithDebInfo|MinSizeRel) ;;
  *) note "warning: $build is a '${build_type:-unknown}' build; the figures are not the product's" ;;
esac

reference=$scratch/reference
cc -O2 -Wall -Wextra -o "$reference" "$here/reference.c"

# Every tool runs from a folder of its own, so that each one's settings file
# beside it holds exactly what that tool wrote there itself.
install_tool() {  # folder, build's executable, name to run it under
  mkdir -p "$1"
  cp "$build/bin/$2" "$1/$3"
}
install_tool "$scratch/move" Velkorane Velkorane
install_tool "$scratch/backup" Velkorane Backup
install_tool "$scratch/copy" Velkorith Velkorith
install_tool "$scratch/big" Velkorane Velkorane
# The move build with capture times on, its helper beside it.
helper=$build/bin/velkorane-capture-time
if [ -x "$helper" ]; then
  install_tool "$scratch/photos" Velkorane Velkorane
  cp "$helper" "$scratch/photos/"
else
  note "no capture-time helper in $build/bin: the pictures figure is left out"
fi
# The first run writes the settings file; every measured run is a later one.
for tool in move/Velkorane backup/Backup copy/Velkorith; do
  "$scratch/$tool" "$scratch/nothing-here"
  [ -f "$(dirname "$scratch/$tool")/Velkorith.ini" ] || fail "$tool wrote no settings file"
done

# The large settings file: 200,000 short lines in a section no tool reads,
# then the move build's own section as it wrote it, so that nothing needs
# writing back and every look-up passes over the whole file.
awk 'BEGIN { print "[Unrelated]"; for (i = 0; i < 200000; i++) printf "k%d=v\n", i % 1000 }' \
  >"$scratch/big/Velkorith.ini"
cat "$scratch/move/Velkorith.ini" >>"$scratch/big/Velkorith.ini"
big_size=$(stat -c %s "$scratch/big/Velkorith.ini")
if [ -x "$helper" ]; then
  cp "$scratch/move/Velkorith.ini" "$scratch/photos/Velkorith.ini"
  printf 'MoveStampSource=taken\r\n' >>"$scratch/photos/Velkorith.ini"
fi
inis=(move backup copy big)
[ -x "$helper" ] && inis+=(photos)
for ini in "${inis[@]}"; do
  cp "$scratch/$ini/Velkorith.ini" "$scratch/$ini.ini.orig"
done

# --- the workloads ----------------------------------------------------------
# Templates are copied afresh before every run. Each file holds its own name,
# so that the check can tell which source a dated file came from.
template=$scratch/template
expected=$scratch/expected
mkdir -p "$template" "$expected"
day0=1087655727  # 19 June 2004 14:35:27 UTC: an odd second
# A folder of files with one date each (step 86400) or all on day0 (step 0).
make_files() {  # folder, name prefix, count, step
  local folder=$template/$1 i name times=()
  mkdir -p "$folder"
  for ((i = 0; i < $3; i++)); do
    printf -v name '%s%04d' "$2" "$i"
    printf '%s\n' "$name" >"$folder/$name.txt"
    times+=("$((day0 + i * $4))" "$folder/$name.txt")
  done
  perl -e 'while (@ARGV) { my ($t, $f) = splice @ARGV, 0, 2; utime $t, $t, $f or die "$f: $!\n" }' \
    "${times[@]}"
}
# The dated names, each with the content it must hold ("name:content").
expect_dated() {  # list, prefix, count, step
  local i name stamp
  for ((i = 0; i < $3; i++)); do
    printf -v name '%s%04d' "$2" "$i"
    printf -v stamp '%(%Y%m%d)T' "$((day0 + i * $4))"
    echo "${name}_$stamp.txt:$name"
  done | LC_ALL=C sort >"$expected/$1"
}
expect_numbered() {  # list, base name, prefix, count
  local i name stamp number
  printf -v stamp '%(%Y%m%d)T' "$day0"
  for ((i = 0; i < $4; i++)); do
    printf -v name '%s%04d' "$3" "$i"
    number=""
    [ "$i" -gt 0 ] && printf -v number -- '-%02d' "$i"
    echo "${2}_$stamp$number.txt:$name"
  done | LC_ALL=C sort >"$expected/$1"
}

make_files one f 1 0
make_files many f "$files" 86400
make_files same b "$numbered" 0
make_files bigargs f "$big_args" 86400
expect_dated one f 1 0
expect_dated many f "$files" 86400
expect_numbered same Backup b "$numbered"
expect_dated bigargs f "$big_args" 86400

# Pictures: a JPEG each, whose EXIF capture time is 4 March 2011 plus i days
# at 05:06:07 and whose last write is day0 plus i days; with the list of the
# names each gets.
make_pictures() {  # folder, count
  local folder=$template/$1 i stamp
  mkdir -p "$folder"
  perl -e '
    use POSIX qw(strftime);
    my ($folder, $count, $day0, $list) = @ARGV;
    open(my $names, ">", $list) or die "$list: $!\n";
    for my $i (0 .. $count - 1) {
      # The camera'"'"'s own clock: the same date in any zone.
      my $day = 1299196800 + $i * 86400;
      my $taken = strftime("%Y:%m:%d 05:06:07", gmtime($day)) . "\0";
      my $tiff = "II*\0" . pack("V", 8) . pack("v", 1) . pack("vvVV", 0x8769, 4, 1, 26) . pack("V", 0)
        . pack("v", 1) . pack("vvVV", 0x9003, 2, length($taken), 44) . pack("V", 0) . $taken;
      my $app1 = "Exif\0\0" . $tiff;
      my $name = sprintf("%s/p%04d.jpg", $folder, $i);
      open(my $out, ">", $name) or die "$name: $!\n";
      binmode $out;
      print $out "\xFF\xD8\xFF\xE1" . pack("n", length($app1) + 2) . $app1 . "\xFF\xD9";
      close $out or die "$name: $!\n";
      my $t = $day0 + $i * 86400;
      utime $t, $t, $name or die "$name: $!\n";
      printf $names "p%04d_%s.jpg\n", $i, strftime("%Y%m%d", gmtime($day));
    }' "$folder" "$2" "$day0" "$expected/$1-taken.unsorted"
  LC_ALL=C sort "$expected/$1-taken.unsorted" >"$expected/$1-taken"
  for ((i = 0; i < $2; i++)); do
    printf -v stamp '%(%Y%m%d)T' "$((day0 + i * 86400))"
    printf 'p%04d_%s.jpg\n' "$i" "$stamp"
  done | LC_ALL=C sort >"$expected/$1-written"
}
[ -x "$helper" ] && make_pictures pictures "$files"

mkdir -p "$template/large"
head -c "$((copy_mb * 1024 * 1024))" /dev/urandom >"$template/large/big.bin"
chmod 640 "$template/large/big.bin"
touch -d @"$day0.5" "$template/large/big.bin"
printf -v copy_name 'big_%(%Y%m%d)T.bin' "$day0"

# The paths of a workload's files into the array args: absolute, as a file
# manager passes them.
arguments() {  # folder, prefix, count
  local i path
  args=()
  for ((i = 0; i < $3; i++)); do
    printf -v path '%s/%s%04d.txt' "$1" "$2" "$i"
    args+=("$path")
  done
}
restore() { echo "bash -c 'rm -rf $2 && cp -a $template/$1 $2'"; }  # template, folder
fresh() { rm -rf "$2" && cp -a "$template/$1" "$2"; }

# --- the checks ---------------------------------------------------------------

# The folder holds exactly the expected names (nothing else, no temporary
# left over) and each file the content of the source it came from.
check_folder() {  # folder, expected list, who
  local names wanted contents
  names=$(cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
  wanted=$(cut -d: -f1 "$expected/$2" | LC_ALL=C sort)
  contents=$(cd "$1" && { LC_ALL=C grep -sH '' -- * || true; } | LC_ALL=C sort)
  if [ "$names" != "$wanted" ] || [ "$contents" != "$(cat "$expected/$2")" ]; then
    { diff <(echo "$names") <(echo "$wanted") || diff <(echo "$contents") "$expected/$2"; } |
      head -10 >&2 || true
    fail "$3 left wrong files in $1 (above: < found, > expected)"
  fi
}
# The folder holds exactly the expected names (the pictures hold no text to
# compare).
check_names() {  # folder, expected list, who
  local names
  names=$(cd "$1" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)
  if [ "$names" != "$(cat "$expected/$2")" ]; then
    diff <(echo "$names") "$expected/$2" | head -10 >&2 || true
    fail "$3 left wrong files in $1 (above: < found, > expected)"
  fi
}
# A copy has the source's bytes, last-write time and permission bits.
check_copy() {  # source, copy, who
  cmp -s "$1" "$2" || fail "$3: $2 differs from $1"
  [ "$(stat -c '%.9Y %a' "$1")" = "$(stat -c '%.9Y %a' "$2")" ] ||
    fail "$3: $2 has time and mode $(stat -c '%.9Y %a' "$2"), not $(stat -c '%.9Y %a' "$1")"
}
# A steady-state run only reads its settings file.
check_settings() {
  local ini
  for ini in "${inis[@]}"; do
    cmp -s "$scratch/$ini/Velkorith.ini" "$scratch/$ini.ini.orig" ||
      fail "the settings file of $ini was rewritten by a later run"
  done
}

# --- the measurements -----------------------------------------------------------

declare -A tool_value reference_value
hyperfine_pair() {  # key, hyperfine options and commands...
  local key=$1
  shift
  hyperfine --style basic --export-csv "$log/$key.csv" "$@" >"$log/$key.hyperfine" 2>&1 ||
    { cat "$log/$key.hyperfine" >&2; fail "hyperfine $key"; }
  # Median seconds, in ms: the first command is the tool, the second the reference.
  tool_value[$key]=$(awk -F, 'NR == 2 { printf "%.3f", $4 * 1000 }' "$log/$key.csv")
  reference_value[$key]=$(awk -F, 'NR == 3 { printf "%.3f", $4 * 1000 }' "$log/$key.csv")
}

w=$scratch/work
mkdir -p "$w"
move=$scratch/move/Velkorane

# A workload measured for the tool and the reference side by side, each run on
# a fresh copy of its template folder, and the files that both leave checked.
compare() {  # key, template, file prefix, count, name of the timing array, label, tool, reference
  local key=$1 workload=$2 prefix=$3 count=$4 label=$6 tool=$7 reference_program=$8
  local -n timing_options=$5
  local tool_command reference_command
  arguments "$w/$key-t" "$prefix" "$count"
  tool_command="$tool ${args[*]}"
  arguments "$w/$key-r" "$prefix" "$count"
  reference_command="$reference_program ${args[*]}"
  hyperfine_pair "$key" -N "${timing_options[@]}" \
    -n tool --prepare "$(restore "$workload" "$w/$key-t")" "$tool_command" \
    -n reference --prepare "$(restore "$workload" "$w/$key-r")" "$reference_command"
  check_folder "$w/$key-t" "$workload" "tool, $label"
  check_folder "$w/$key-r" "$workload" "reference, $label"
}

note "one file, whole process"
compare one one f 1 one_timing "one file" "$move" "$reference"
note "$files files with one date each"
compare many many f "$files" timing "$files files" "$move" "$reference --settings $scratch/move/Velkorith.ini"
note "$numbered files onto one dated name"
compare same same b "$numbered" timing "as Backup, $numbered files" "$scratch/backup/Backup" \
  "$reference --settings $scratch/backup/Velkorith.ini --name Backup"
note "a settings file of $big_size bytes, $big_args files"
compare big bigargs f "$big_args" big_timing "large settings file" "$scratch/big/Velkorane" \
  "$reference --settings $scratch/big/Velkorith.ini"
tool_value[big]=$(awk -v t="${tool_value[big]}" -v n="$big_args" 'BEGIN { printf "%.3f", t / n }')
reference_value[big]=$(awk -v t="${reference_value[big]}" -v n="$big_args" 'BEGIN { printf "%.3f", t / n }')

if [ -x "$helper" ]; then
  # The same move build, the same pictures: with the key (every picture asks
  # the helper) against without it (the last-write time).
  note "$files pictures, by capture time against by last-write time"
  picture_arguments() {  # folder
    local i path
    args=()
    for ((i = 0; i < files; i++)); do
      printf -v path '%s/p%04d.jpg' "$1" "$i"
      args+=("$path")
    done
  }
  picture_arguments "$w/pictures-t"
  taken_command="$scratch/photos/Velkorane ${args[*]}"
  picture_arguments "$w/pictures-w"
  written_command="$move ${args[*]}"
  hyperfine_pair pictures -N "${timing[@]}" \
    -n taken --prepare "$(restore pictures "$w/pictures-t")" "$taken_command" \
    -n written --prepare "$(restore pictures "$w/pictures-w")" "$written_command"
  check_names "$w/pictures-t" pictures-taken "tool with capture times"
  check_names "$w/pictures-w" pictures-written "tool without capture times"
fi

note "copy of $copy_mb MiB"
large=$template/large
mkdir -p "$large/cp"
hyperfine_pair copy "${copy_timing[@]}" \
  -n tool --prepare "rm -f $large/$copy_name" "$scratch/copy/Velkorith $large/big.bin" \
  -n "cp + sync" --prepare "rm -f $large/cp/$copy_name" \
  "cp --preserve=timestamps,mode $large/big.bin $large/cp/$copy_name && sync $large/cp/$copy_name"
[ "$(cd "$large" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort)" = \
  "$(printf '%s\n' big.bin "$copy_name" cp "cp/$copy_name" | LC_ALL=C sort)" ] ||
  fail "the copy folder holds $(cd "$large" && find . -mindepth 1 -printf '%P ')"
check_copy "$large/big.bin" "$large/$copy_name" "tool, copy"
check_copy "$large/big.bin" "$large/cp/$copy_name" "cp + sync"
rm -f "$large/$copy_name" "$large/cp/$copy_name"

# Calls counted by strace over the whole process, children included.
syscalls() {  # output name, command...
  local out=$log/$1.strace
  shift
  strace -f -c -o "$out" -- "$@" || fail "under strace: $*"
  awk '$NF == "total" { print $4 }' "$out"
}
note "system calls"
settings=(--settings "$scratch/move/Velkorith.ini")
fresh one "$w/sys-t1"
fresh many "$w/sys-tn"
fresh one "$w/sys-r1"
fresh many "$w/sys-rn"
t1=$(syscalls tool-1 "$move" "$w/sys-t1/f0000.txt")
arguments "$w/sys-tn" f "$files"
tn=$(syscalls tool-n "$move" "${args[@]}")
r1=$(syscalls reference-1 "$reference" "${settings[@]}" "$w/sys-r1/f0000.txt")
arguments "$w/sys-rn" f "$files"
rn=$(syscalls reference-n "$reference" "${settings[@]}" "${args[@]}")
for run in t1:one tn:many r1:one rn:many; do check_folder "$w/sys-${run%%:*}" "${run#*:}" "under strace"; done
marginal() { awk -v a="$1" -v b="$2" -v n="$files" 'BEGIN { printf "%.2f", (b - a) / (n - 1) }'; }
tool_value[per-file]=$(marginal "$t1" "$tn")
reference_value[per-file]=$(marginal "$r1" "$rn")
tool_value[start-up]=$(awk -v a="$t1" -v m="${tool_value[per-file]}" 'BEGIN { printf "%.1f", a - m }')
reference_value[start-up]=$(awk -v a="$r1" -v m="${reference_value[per-file]}" 'BEGIN { printf "%.1f", a - m }')

note "peak memory"
peak_mb() {  # output name, command...
  local out=$log/$1.rss
  shift
  /usr/bin/time -f %M -o "$out" -- "$@" || fail "under time: $*"
  awk '{ printf "%.2f", $1 / 1024 }' "$out"
}
fresh many "$w/rss-t"
fresh many "$w/rss-r"
arguments "$w/rss-t" f "$files"
tool_value[rss]=$(peak_mb tool "$move" "${args[@]}")
arguments "$w/rss-r" f "$files"
reference_value[rss]=$(peak_mb reference "$reference" "${settings[@]}" "${args[@]}")
check_folder "$w/rss-t" many "tool, peak memory run"
check_folder "$w/rss-r" many "reference, peak memory run"

# --- the Windows build under Wine ------------------------------------------------
# The win64 build against bench/reference_windows.c, the same job done with the
# same system calls a minimal Windows program needs, both under one Wine prefix
# and one persistent wineserver, so that no run pays for the server's start.
# The files are named relative to their folder, so that a thousand of them fit
# on one Windows command line; each command changes into that folder first,
# both contenders alike.
win_build=${BENCH_WIN_BUILD:-$root/build/win64}
wine64=$(command -v wine64 || echo /usr/lib/wine/wine64)
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
# Started without address randomization where the system allows it: Wine's
# loader lies at a fixed address, and now and then the kernel's random heap
# above it covers the page of Wine's shared user data, which ends the process
# with status 1 before the program runs.
wine_run=("$wine64")
if setarch -R true 2>/dev/null; then wine_run=(setarch -R "$wine64"); fi
windows=0
if [ "${BENCH_WINDOWS:-1}" = 1 ] && [ -x "$win_build/bin/Velkorane.exe" ] && [ -x "$wine64" ] &&
  [ -x "$wineserver" ] && command -v x86_64-w64-mingw32-gcc >/dev/null; then
  windows=1
else
  note "no Windows figures: they need $win_build/bin/Velkorane.exe (preset win64), Wine and MinGW-w64"
fi
if [ "$windows" = 1 ]; then
  note "the Windows build under Wine: a prefix of its own, a persistent wineserver"
  export WINEPREFIX=$scratch/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=en_US.UTF-8
  unset DISPLAY WAYLAND_DISPLAY
  "${wine_run[@]}" wineboot -i >"$log/wineboot" 2>&1 || { cat "$log/wineboot" >&2; fail "wineboot"; }
  "$wineserver" -w
  "$wineserver" -p
  wine_running=1
  x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -municode -static -o "$scratch/reference_windows.exe" \
    "$here/reference_windows.c"
  mkdir -p "$scratch/winmove"
  cp "$win_build/bin/Velkorane.exe" "$scratch/winmove/Velkorane.exe"
  (cd "$scratch" && "${wine_run[@]}" winmove/Velkorane.exe nothing-here)
  [ -f "$scratch/winmove/Velkorith.ini" ] || fail "the Windows build wrote no settings file"
  cp "$scratch/winmove/Velkorith.ini" "$scratch/winmove.ini.orig"
  winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

  win_compare() {  # key, template, count, name of the timing array, label, reference options
    local key=$1 workload=$2 count=$3 label=$5 options=$6 i name names=()
    local -n win_timing=$4
    for ((i = 0; i < count; i++)); do
      printf -v name 'f%04d.txt' "$i"
      names+=("$name")
    done
    hyperfine_pair "$key" "${win_timing[@]}" \
      -n tool --prepare "$(restore "$workload" "$w/$key-t")" \
      "cd $w/$key-t && ${wine_run[*]} $scratch/winmove/Velkorane.exe ${names[*]}" \
      -n reference --prepare "$(restore "$workload" "$w/$key-r")" \
      "cd $w/$key-r && ${wine_run[*]} $scratch/reference_windows.exe $options ${names[*]}"
    check_folder "$w/$key-t" "$workload" "Windows tool, $label"
    check_folder "$w/$key-r" "$workload" "Windows reference, $label"
  }
  note "Windows: one file, whole process"
  win_compare wone one 1 one_timing "one file" ""
  note "Windows: $files files with one date each"
  win_compare wmany many "$files" timing "$files files" "--settings '$(winpath "$scratch/winmove/Velkorith.ini")'"
  cmp -s "$scratch/winmove/Velkorith.ini" "$scratch/winmove.ini.orig" ||
    fail "the Windows build's settings file was rewritten by a later run"
fi

check_settings

# --- the table ------------------------------------------------------------------

big_label=$(awk -v b="$big_size" 'BEGIN { printf "%.1f MiB", b / 1048576 }')
row() {  # label, key
  awk -v l="$1" -v t="${tool_value[$2]}" -v r="${reference_value[$2]}" 'BEGIN {
    ratio = r > 0 ? sprintf("%.2fx", t / r) : "-"
    printf "%-52s %12s %12s %8s\n", l, t, r, ratio }'
}
echo
[ "$quick" = 1 ] && echo "QUICK MODE: tiny workloads and two runs each; the figures below mean nothing."
echo "Tool $build/bin ($build_type) against bench/reference.c (cc -O2), one run."
echo "Medians of hyperfine runs; only the ratios, measured side by side, count."
printf '%-52s %12s %12s %8s\n' figure tool reference ratio
row "one file, whole process, vs ref [ms]" one
row "$files files, one date each, vs ref+settings [ms]" many
row "$numbered files onto one dated name, as Backup [ms]" same
row "settings $big_label, per argument, vs ref+settings [ms]" big
row "copy $copy_mb MiB, vs cp+sync [ms]" copy
[ -x "$helper" ] && row "$files pictures by capture time, vs by last write [ms]" pictures
row "system calls per file, vs ref+settings" per-file
row "system calls at start-up, vs ref+settings" start-up
row "peak memory, $files files, vs ref+settings [MiB]" rss
if [ "$windows" = 1 ]; then
  echo "The win64 build ($win_build/bin) under Wine against bench/reference_windows.c, one wineserver."
  row "Windows: one file, whole process, vs ref [ms]" wone
  row "Windows: $files files, one date each, vs ref+settings [ms]" wmany
fi
echo
echo "all contenders produced the expected files"
