#!/bin/sh
# Runs a test program as the unprivileged user nobody when started as root, in
# a fresh home and temporary folder of that user's own: through Wine, root may
# write files and folders whose write bits are off, so the read-only cases
# need a user that may not. Started as anyone else, it runs the program as is.
#   run-unprivileged.sh PROGRAM ARGUMENTS...
set -u
if [ "$(id -u)" -ne 0 ]; then
  exec "$@"
fi

uid=65534
# Short: paths below it appear in the error box's text, which Wine's relay
# trace cuts after some 290 characters.
home=$(mktemp -d /tmp/vw-XXXXXX) || exit 1
trap 'rm -rf "$home"' EXIT
trap 'exit 130' INT TERM
chown "$uid:$uid" "$home"
chmod 700 "$home"

as_nobody() {
  setpriv --reuid="$uid" --regid="$uid" --clear-groups \
    env HOME="$home" TMPDIR="$home" USER=nobody LOGNAME=nobody "$@"
}

# The build may lie where that user cannot reach (below /root, say): the test
# program, the executables under test and the packages are run from copies in
# that user's own folder.
stage="$home/s"
mkdir -p "$stage/bin" || exit 1
cp "$1" "$stage/" || exit 1
program="$stage/$(basename "$1")"
shift
if [ -n "${VELK_BIN_DIR:-}" ]; then
  cp -R "$VELK_BIN_DIR/." "$stage/bin/" || exit 1
  VELK_BIN_DIR="$stage/bin"
  export VELK_BIN_DIR
fi
# The Windows packages, where the suite is given them.
for variable in VELK_SETUP_WIN64 VELK_ZIP_WIN64 VELK_SETUP_WIN32 VELK_ZIP_WIN32; do
  eval "value=\${$variable:-}"
  if [ -n "$value" ]; then
    cp "$value" "$stage/" || exit 1
    eval "$variable=\$stage/\$(basename \"\$value\")"
    export "$variable"
  fi
done
chown -R "$uid:$uid" "$stage"
as_nobody "$program" "$@"
