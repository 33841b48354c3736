#!/usr/bin/env bash
# Builds the two tools and stamps a sample file in a scratch folder, showing
# the folder before and after.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh native
cmake --preset native -DVELKORANE_TESTS=OFF >/dev/null
cmake --build --preset native -j "$(nproc)" >/dev/null

scratch=$(mktemp -d)
cp build/native/bin/Velkorane build/native/bin/Velkorith "$scratch/"
printf 'quarterly figures\n' > "$scratch/report.txt"
touch -d '2004-06-19 14:35:27' "$scratch/report.txt"

cd "$scratch"
echo "== $scratch before"
ls -l --time-style=long-iso
./Velkorane report.txt
echo
echo "== after: ./Velkorane report.txt"
ls -l --time-style=long-iso
./Velkorith report_20040619.txt
echo
echo "== after: ./Velkorith report_20040619.txt"
ls -l --time-style=long-iso
echo
echo "== Velkorith.ini (written on the first run)"
cat Velkorith.ini
