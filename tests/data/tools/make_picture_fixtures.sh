#!/usr/bin/env bash
# Makes the small picture streams the render tests refuse: one 64x64 frame
# of HEVC each, without HDR10+ metadata; and the first frame of ToS-s01
# with its VUI's transfer set to unspecified (2), its HDR10+ kept. Run from
# this directory.
set -euo pipefail
x265=(-c:v libx265 -x265-params log-level=error -frames:v 1)
ffmpeg -v error -y -f lavfi -i testsrc2=size=64x64:rate=24 "${x265[@]}" -pix_fmt yuv420p \
  -color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -f hevc eight_bit.h265
ffmpeg -v error -y -f lavfi -i testsrc2=size=64x64:rate=24 "${x265[@]}" -pix_fmt yuv420p10le \
  -color_primaries bt2020 -color_trc bt709 -colorspace bt2020nc -f hevc not_pq.h265
ffmpeg -v error -y -i ../pictures/ToS-s01.h265 -c copy -frames:v 1 \
  -bsf:v hevc_metadata=transfer_characteristics=2 -f hevc transfer_not_given.h265
