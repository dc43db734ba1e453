#!/usr/bin/env bash
# Every test: x86-64, AddressSanitizer + UndefinedBehaviorSanitizer,
# ThreadSanitizer on the concurrency tests, and AArch64 cross-built and run
# under qemu-user, after a bounded fuzzing run. Installs what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --all

# The fuzz targets, about a minute in all; a crash fails the run.
echo "=== fuzz: build and a bounded run"
bash scripts/fuzz.sh 30

for preset in default sanitize tsan aarch64; do
  echo "=== ${preset}: configure and build"
  cmake --preset "${preset}" >/dev/null
  cmake --build --preset "${preset}"
  echo "=== ${preset}: test"
  ctest --preset "${preset}"
done
