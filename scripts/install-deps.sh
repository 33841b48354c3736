#!/usr/bin/env bash
# Installs, from Debian's packages, whatever this machine lacks to build every
# target and run every suite. Needs root (or sudo) only when something is missing.
# With "native", only what the native build of the tools needs.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libexiv2-dev)
if [ "${1:-all}" != native ]; then
  packages+=(libgtest-dev libgmock-dev strace util-linux tzdata
             g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64-x86-64
             binutils-mingw-w64-i686 wine wine64 locales icoutils libxml2-utils
             clang libclang-rt-14-dev hyperfine time)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

[ "${1:-all}" = native ] && exit 0

# The Japanese code page tests start Wine's programs under this locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "generating the ja_JP.UTF-8 locale"
  $sudo sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
