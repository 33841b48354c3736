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

if ! as_nobody test -x "$1"; then
  echo "run-unprivileged.sh: user $uid cannot run $1 (every folder above it must be open to others)" >&2
  exit 1
fi
as_nobody "$@"
