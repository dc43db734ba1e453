#!/usr/bin/env bash
# By hand, not in CI: generate through the Dask driver with 4 workers of one
# thread against 1 worker of one thread, alternating, on a film long enough
# that the work outweighs starting Python and Dask (10,000 frames at
# 960x400, made here with FFmpeg once); then each chunk job's peak memory
# against one run's, the merge's time and memory for 16 partials, and a
# partial's size.
#   bash bench/chunked_generate.sh [build/default/out/velmora] [work dir] [rounds]
set -euo pipefail
velmora=$(realpath "${1:-build/default/out/velmora}")
work=${2:-/tmp/velmora-chunk-bench}
rounds=${3:-2}
here=$(cd "$(dirname "$0")/.." && pwd)
python=/usr/bin/python3
export PYTHONPATH="$here/tools"
mkdir -p "$work"
film="$work/film.mkv"
if [ ! -s "$film" ]; then
  # Five kinds of picture in turn, 60 s each but the last, cut 35 times.
  ffmpeg -v error -y \
    -f lavfi -i "testsrc2=s=960x400:r=24:d=84" -f lavfi -i "mandelbrot=s=960x400:r=24" \
    -f lavfi -i "cellauto=s=960x400:r=24:rule=110" -f lavfi -i "smptehdbars=s=960x400:r=24:d=84" \
    -f lavfi -i "life=s=960x400:r=24:mold=10:ratio=0.1:death_color=#C83232:life_color=#00ff00" \
    -filter_complex "[1]trim=duration=84,setpts=PTS-STARTPTS[m];[2]trim=duration=84,setpts=PTS-STARTPTS[c];\
[4]trim=duration=80.6667,setpts=PTS-STARTPTS[l];[0][m][c][3][l]concat=n=5,format=yuv420p10le[v]" \
    -map "[v]" -frames:v 10000 -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=48:pools=6 \
    -color_trc smpte2084 -color_primaries bt2020 -colorspace bt2020nc "$film"
fi
echo "film: $(du -h "$film" | cut -f1), $("$velmora" plan "$film" --chunks 1 | grep -o '"Frames": [0-9]*')"

seconds() { local t0 t1; t0=$(date +%s.%N); "$@" >/dev/null 2>&1; t1=$(date +%s.%N); awk "BEGIN { print $t1 - $t0 }"; }
for round in $(seq 1 "$rounds"); do
  one=$(seconds $python -m velmora_dask generate "$film" -o "$work/one-worker.json" --chunks 16 --local 1 --threads 1 --velmora "$velmora")
  four=$(seconds $python -m velmora_dask generate "$film" -o "$work/four-workers.json" --chunks 16 --local 4 --threads 1 --velmora "$velmora")
  echo "round $round: 1 worker x 1 thread ${one} s, 4 workers x 1 thread ${four} s, speed-up $(awk "BEGIN { printf \"%.2f\", $one / $four }")"
done
cmp "$work/one-worker.json" "$work/four-workers.json" && echo "both drivers' JSON the same bytes"
"$velmora" generate "$film" --threads 1 -o "$work/single.json" 2>/dev/null
cmp "$work/single.json" "$work/four-workers.json" && echo "and one run's"

# Peak memory (maximum resident set, kB) of one run and of each chunk job.
peak() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
echo "one run: $(peak "$velmora" generate "$film" --threads 1 -o "$work/single.json") kB"
largest=0 cpu=0
for i in $(seq 0 15); do
  out=$(/usr/bin/time -f "%M %U %S" "$velmora" generate "$film" --chunk "$i/16" --partial --threads 1 \
        -o "$work/part_$i.json" 2>&1 >/dev/null | tail -1)
  set -- $out
  [ "$1" -gt "$largest" ] && largest=$1
  cpu=$(awk "BEGIN { print $cpu + $2 + $3 }")
done
single_cpu=$(/usr/bin/time -f "%U %S" "$velmora" generate "$film" --threads 1 -o "$work/single.json" 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2}')
echo "largest chunk job: $largest kB; CPU time of the 16 chunks ${cpu} s against one run's ${single_cpu} s"
echo "merge of 16 partials: $(/usr/bin/time -f "%e s, %M kB" "$velmora" merge "$work"/part_*.json -o "$work/merged.json" 2>&1 >/dev/null | tail -1)"
cmp "$work/single.json" "$work/merged.json" && echo "merged JSON the same bytes as one run's"
echo "partials: $(du -cb "$work"/part_*.json | tail -1 | cut -f1) bytes in all, largest $(ls -S -l "$work"/part_*.json | head -1 | awk '{print $5}') bytes"
