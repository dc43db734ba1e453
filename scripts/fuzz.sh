#!/usr/bin/env bash
# Builds the libFuzzer targets (the fuzz preset) and runs each one for a
# bounded time over a scratch copy of its seed corpus in fuzz/corpus/.
# Fails when a target finds a crash, a sanitizer report, a leak or a hang;
# the input that triggers it is left in build/fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS]    seconds per target, 30 unless given
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=build/fuzz/run
artifacts=build/fuzz/artifacts
rm -rf "$work"
mkdir -p "$work" "$artifacts"
status=0
# The sanitizer runtime intercepts dlopen(), so the entry's modules are
# found through the library path rather than the library's run path.
export LD_LIBRARY_PATH="$PWD/build/fuzz/out${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
# The entry runs twice: in the picture mode of every earlier release, and
# in the enhanced one that vendor.display.hdrmode=1 chooses at load.
for run in decode log_dump entry entry_enhanced curve_paths rewrite partial; do
  target="${run%_enhanced}"
  mode=0
  [ "$run" != "$target" ] && mode=1
  mkdir -p "$work/$run"
  log="$work/$run.log"
  if env "vendor.display.hdrmode=$mode" build/fuzz/out/${target}_fuzzer -max_total_time="$seconds" -timeout=10 \
       -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/${run}-" \
       "$work/$run" "fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
    echo "fuzz ${run}: ${runs:-?} inputs in ${seconds} s, no failure"
  else
    echo "fuzz ${run}: FAILED (log below; reproducer in ${artifacts}/)"
    tail -n 80 "$log"
    status=1
  fi
done
exit "$status"
