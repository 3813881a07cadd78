#!/usr/bin/env bash
# Builds the project in the normal and in the sanitizer configuration with GCC and in the
# sanitizer configuration with Clang (which adds the fuzz targets and replays their corpora),
# and runs every test of the three; fails when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/prerequisites.sh
for preset in default sanitize clang; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset" -j "$(nproc)"
done
