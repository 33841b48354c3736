# Shared by the package tests (sourced): the artefacts in the dist folder
# given as the first argument, a scratch folder removed at the end, checks
# that name what failed, and running as the unprivileged user nobody.
set -euo pipefail

dist=${1:?usage: $0 DIST-FOLDER}
[ -d "$dist" ] || { echo "no folder $dist: run scripts/package.sh first" >&2; exit 1; }

# exactly_one PATTERN WHAT: the one artefact of that pattern in dist.
exactly_one() {
  local found=()
  shopt -s nullglob
  found=("$dist"/$1)
  shopt -u nullglob
  if [ ${#found[@]} -ne 1 ]; then
    echo "expected one $2 ($1) in $dist, found ${#found[@]}: run scripts/package.sh" >&2
    exit 1
  fi
  printf '%s\n' "${found[0]}"
}
deb=$(exactly_one 'velkorane_*.deb' .deb)
tarball=$(exactly_one 'velkorane-*.tar.gz' tarball)

# Below /tmp and open to all, so that nobody reaches what the cases give it.
scratch=$(mktemp -d /tmp/velk-package-XXXXXX)
chmod 755 "$scratch"
cleanups=()
on_exit() {
  local status=$? i
  for ((i = ${#cleanups[@]} - 1; i >= 0; i--)); do eval "${cleanups[i]}" || true; done
  rm -rf "$scratch"
  exit "$status"
}
trap on_exit EXIT
trap 'exit 130' INT TERM

failures=0
checks=0
pass() { checks=$((checks + 1)); echo "ok: $*"; }
fail() { checks=$((checks + 1)); failures=$((failures + 1)); echo "FAIL: $*"; }
# check WHAT COMMAND...: the command must succeed.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}
# same WHAT EXPECTED ACTUAL
same() {
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1"
    printf '  expected: %q\n  actual:   %q\n' "$2" "$3"
  fi
}
finish() {
  echo "$((checks - failures)) passed, $failures failed"
  [ "$failures" -eq 0 ]
}

# The tests that install the package or drop privileges need root; elsewhere
# they are reported as skipped (status 77), never as passed.
need_root() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: needs root ($*)"
    exit 77
  fi
}

nobody_uid=65534
# as_nobody HOME COMMAND...: the command as nobody, in the given home, with
# XDG_CONFIG_HOME as the caller has it (unset unless exported).
as_nobody() {
  local home=$1
  shift
  setpriv --reuid=$nobody_uid --regid=$nobody_uid --clear-groups \
    env HOME="$home" USER=nobody LOGNAME=nobody TMPDIR="$home" "$@"
}
# nobody_home NAME: a fresh home folder that nobody owns.
nobody_home() {
  mkdir -p "$scratch/$1"
  chown $nobody_uid:$nobody_uid "$scratch/$1"
  printf '%s\n' "$scratch/$1"
}

# unpack_tarball FOLDER: the tarball's tree below FOLDER; prints the prefix
# folder (the one holding bin/).
unpack_tarball() {
  mkdir -p "$1"
  tar -xzf "$tarball" -C "$1"
  local top
  top=$(tar -tzf "$tarball" | head -n 1 | cut -d/ -f1)
  printf '%s\n' "$1/$top/usr"
}

# A file last written on 19 June 2004, 14:35:26, local time.
dated_file() {
  mkdir -p "$(dirname "$1")"
  printf 'quarterly figures\n' > "$1"
  touch -d '2004-06-19 14:35:26' "$1"
}
