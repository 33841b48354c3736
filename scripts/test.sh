#!/usr/bin/env bash
# Installs what is missing, builds every target (native, sanitizers, win64,
# win32) and runs every suite: unit, end-to-end natively and under Wine, the
# fault-injection cases, the settings store against Wine's profile functions,
# and the checks of the Windows executables' headers.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
for preset in win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
bash scripts/check-pe.sh

cmake --preset native -DVELKORANE_TESTS=ON -DVELKORANE_WINE_TESTS=ON >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

cmake --preset sanitize -DVELKORANE_TESTS=ON >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"
