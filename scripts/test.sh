#!/usr/bin/env bash
# Every test: x86-64, AddressSanitizer + UndefinedBehaviorSanitizer,
# ThreadSanitizer on the threaded tests, and AArch64 cross-built and run
# under qemu-user, then a bounded fuzzing run. Installs what is missing.
# Every step runs even when one before it fails; the summary at the end
# names each step's result, and the command fails when any step did.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --all

results=()
failed=0
record() {  # record NAME STATUS
  if [ "$2" -eq 0 ]; then results+=("$1: passed"); else results+=("$1: FAILED"); failed=1; fi
}

for preset in default sanitize tsan aarch64; do
  echo "=== ${preset}: configure and build"
  if cmake --preset "${preset}" >/dev/null && cmake --build --preset "${preset}"; then
    echo "=== ${preset}: test"
    status=0
    ctest --preset "${preset}" || status=$?
    record "${preset}" "$status"
  else
    record "${preset} (build)" 1
  fi
done

# The fuzz targets, 30 s each; a crash fails the run.
echo "=== fuzz: build and a bounded run"
status=0
bash scripts/fuzz.sh 30 || status=$?
record fuzz "$status"

echo "=== summary"
printf '%s\n' "${results[@]}"
exit "$failed"
