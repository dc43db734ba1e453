#!/usr/bin/env bash
# The main job: installs what is missing, builds the library, its modules
# and the velmora tool, and runs the tool as a display host would: the LUT
# of a real HDR10+ frame (single-frame.hevc, shipped with the tests) for a
# 1000 cd/m2 display, with the library's tone-curve dump beside it; then a
# real film frame (Tears of Steel, (CC) Blender Foundation |
# mango.blender.org) rendered through the library's LUT for a 400 cd/m2
# display, beside the same frame without tone mapping.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default
echo
tool=./build/default/out/velmora
out=build/default/run
mkdir -p "$out"
"$tool" info
"$tool" inspect tests/data/hdr10plus/single-frame.hevc
"$tool" lut tests/data/hdr10plus/single-frame.hevc --frame 0 --peak 1000 --black 0.05 --grid 17 \
  -o "$out/single-frame.lut.txt" --dump
echo "The LUT and the curve dump are in $(cd "$out" && pwd)/"
echo
"$tool" render tests/data/pictures/ToS-s01.h265 --frame 3 --peak 400 --compare -o "$out/ToS-s01-compare-400.png"
echo "The side-by-side picture (tone-mapped | not tone-mapped) is $(cd "$out" && pwd)/ToS-s01-compare-400.png"
