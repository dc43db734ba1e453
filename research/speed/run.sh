#!/usr/bin/env bash
# What a 17^3 frame of each picture mode executes on AArch64 (the cross
# build, under qemu-user) and on x86-64 (under qemu-user too), per frame:
# instructions, vector square roots and divisions, and a cycle estimate
# from llvm-mca's models of a Cortex-A55, a Cortex-A57 and a Zen 3 core.
# Needs the default and aarch64 presets built, gcc, qemu-user and llvm;
# takes about ten minutes (the x86-64 blocks are disassembled one by one).
#   bash research/speed/run.sh [FRAMES]
set -euo pipefail
cd "$(dirname "$0")/../.."
frames=${1:-100}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=research/speed
gcc -shared -fPIC -O2 -fvisibility=hidden -o "$work/block_counts.so" "$here/block_counts.c"
build() {  # build PRESET COMPILER ARCH
  local logdir=/usr/lib/$3-linux-gnu/android
  "$2" -std=c++17 -O2 -ffp-contract=off -fno-rtti -DVELMORA_BUILDING_LIBRARY -Iinclude -Isrc -Itests -Iruntime \
    -isystem /usr/include/android "$here/frame_steps.cpp" -o "build/$1/out/frame_steps" \
    -Wl,-rpath,"\$ORIGIN:$logdir" "build/$1/archive/libvelmora_internal.a" \
    "build/$1/archive/libvelmora_test_support.a" "$logdir/liblog.so" -ldl
}
build aarch64 aarch64-linux-gnu-g++ aarch64
build default c++ x86_64
for mode in 0 1; do
  name=$([ $mode = 0 ] && echo standard || echo enhanced)
  for n in 0 "$frames"; do
    BLOCK_COUNTS_OUT="$work/a64_${mode}_$n" qemu-aarch64 -L /usr/aarch64-linux-gnu -plugin "$work/block_counts.so" \
      build/aarch64/out/frame_steps 17 $mode $n >/dev/null
    BLOCK_COUNTS_OUT="$work/x86_${mode}_$n" qemu-x86_64 -cpu qemu64 -plugin "$work/block_counts.so" \
      build/default/out/frame_steps 17 $mode $n >/dev/null
  done
  for cpu in cortex-a55 cortex-a57; do
    echo "aarch64 $cpu $name: $(python3 $here/estimate.py aarch64 $cpu "$frames" "$work/a64_${mode}_$frames" "$work/a64_${mode}_0")"
  done
  echo "x86-64 znver3 $name: $(python3 $here/estimate.py x86_64 znver3 "$frames" "$work/x86_${mode}_$frames" "$work/x86_${mode}_0")"
done
