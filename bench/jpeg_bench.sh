#!/usr/bin/env bash
# Times ResampleJpegFile and TransformJpegFile per picture against their peers,
# all measured in this run, single-threaded and on one processor:
#   resampling to 240 at quality 95   vs vipsthumbnail --size 240 (Q=95, strip),
#                                        ImageMagick convert -thumbnail 240x240 -quality 95
#                                        with and without -define jpeg:size=480x480,
#                                        and the floor djpeg -scale 1/8
#   rotating right, all markers        vs jpegtran -rotate 90 -trim -copy all
# Peers run as one process per picture; their start-up (the median time on a
# 16 x 16 picture, measured in every round) is subtracted before the ratios
# are taken, so the ratios compare the work on the picture.  The tools take
# turns in ROUNDS rounds of a share of the pictures each, so that a change in
# the machine's load falls on all of them alike; each ratio is taken round by
# round (bench_ratio: the round's median of ours over the round's median of
# the peer less its start-up) and given as the median of the rounds with their
# range.  The pictures are copied to a temporary folder (never into
# the repository) and removed at the end.
#
#   bench/jpeg_bench.sh [BUILD_DIR]     (default: build; COPIES=50 ROUNDS=5 CPU=last PHOTOS=...)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
photos=${PHOTOS:-$root/../shared/testdata/photos/large}
copies=${COPIES:-50}
rounds=${ROUNDS:-5}

for tool in vipsthumbnail djpeg jpegtran cjpeg convert-im6.q16; do
  command -v "$tool" >/dev/null || { echo "jpeg_bench: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done
cmake --build "$build" --target catalogue_jpeg_bench bench_ratio >/dev/null
driver=$build/bench/catalogue_jpeg_bench
ratio_tool=$build/bench/bench_ratio

work=$(mktemp -d /tmp/kivora-jpeg-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in" "$work/out" "$work/tiny" "$work/samples"
for photo in "$photos"/*.jpg; do
  name=$(basename "$photo" .jpg)
  for i in $(seq "$copies"); do cp "$photo" "$work/in/$name-$i.jpg"; done
done
printf 'P6\n16 16\n255\n' > "$work/tiny.ppm"
head -c 768 /dev/zero >> "$work/tiny.ppm"
for i in $(seq 10); do cjpeg -outfile "$work/tiny/tiny-$i.jpg" "$work/tiny.ppm"; done
inputs=("$work"/in/*.jpg)
tiny=("$work"/tiny/*.jpg)

export VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1
pin=()
command -v taskset >/dev/null && pin=(taskset -c "${CPU:-$(($(nproc) - 1))}")

# field NAME LINE: the value of NAME=... in a driver summary line.
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $2"; }

declare -A peak base
measure() {  # measure LABEL DRIVER-ARGS...: appends the samples, keeps the peak
  local output summary
  output=$("${pin[@]}" "$driver" "${@:2}")
  summary=$(tail -n 1 <<<"$output")
  [ "$(field failures "$summary")" = 0 ] || { echo "jpeg_bench: $1 failed: $summary" >&2; exit 1; }
  sed -n 's/^ms //p' <<<"$output" >> "$work/samples/$1"
  sed -n 's/^ms //p' <<<"$output" >> "$work/samples/$1.$((r + 1))"
  local kb; kb=$(field peak_kb "$summary")
  [ "${peak[$1]:-0}" -ge "$kb" ] || peak[$1]=$kb
  base[$1]=$(field base_kb "$summary")
}

peer() {  # peer LABEL PROGRAM ARG...: the share of pictures, then the tiny ones
  measure "$1" run "$work/out" "${share[@]}" -- "${@:2}"
  measure "$1.start" run "$work/out" "${tiny[@]}" -- "${@:2}"
}

# One unmeasured pass first, so that no figure pays for a cold start.
"${pin[@]}" "$driver" resample "$work/out" "${inputs[@]:0:20}" >/dev/null
for ((r = 0; r < rounds; r++)); do
  share=()
  for ((i = r; i < ${#inputs[@]}; i += rounds)); do share+=("${inputs[i]}"); done
  measure resample resample "$work/out" "${share[@]}"
  measure decode decode "${share[@]}"
  peer djpeg djpeg -scale 1/8 -outfile "{out}.ppm" "{in}"
  peer vips vipsthumbnail "{in}" --size 240 -o "{out}.v.jpg[Q=95,strip]"
  peer magick convert-im6.q16 "{in}" -thumbnail 240x240 -quality 95 "{out}"
  peer magicksize convert-im6.q16 -define jpeg:size=480x480 "{in}" -thumbnail 240x240 -quality 95 "{out}"
  measure transform transform "$work/out" "${share[@]}"
  peer jpegtran jpegtran -rotate 90 -trim -copy all -outfile "{out}" "{in}"
  rm -f "$work"/out/*
done

# percentile LABEL P: nearest rank over all samples of LABEL.
percentile() {
  sort -n "$work/samples/$1" | awk -v p="$2" '{ v[NR] = $1 }
    END { r = int(p / 100 * NR + 0.999999); if (r < 1) r = 1; printf "%.1f", v[r] }'
}

echo "${#inputs[@]} pictures ($copies copies of each in $(basename "$photos")), $rounds rounds," \
  "pinned to cpu ${pin[2]:-none}, load average $(cut -d' ' -f1-3 /proc/loadavg) (a shared machine: compare ratios within one run)"
echo
echo "| operation | p50 ms | p99 ms | peak memory | peer start-up ms | ours / peer (median of rounds, start-up removed) |"
echo "|---|---|---|---|---|---|"
row() {  # row TEXT LABEL [OURS-LABEL]
  local p50 p99 memory start="" ratio=""
  p50=$(percentile "$2" 50)
  p99=$(percentile "$2" 99)
  memory=$(awk -v k="${peak[$2]}" 'BEGIN { printf "%.1f MiB", k / 1024 }')
  if [ -f "$work/samples/$2.start" ]; then
    start=$(percentile "$2.start" 50)
  else
    memory="$memory (idle $(awk -v k="${base[$2]}" 'BEGIN { printf "%.1f", k / 1024 }'))"
  fi
  if [ -n "${3:-}" ]; then
    if [ -n "$start" ]; then
      ratio=$("$ratio_tool" --ours-over-peer "$work/samples/$3" "$work/samples/$2" "$work/samples/$2.start")
    else
      ratio=$("$ratio_tool" --ours-over-peer "$work/samples/$3" "$work/samples/$2")
    fi
    ratio="$(sed -n 's/.*ratio=\(.*\) rounds=.*/\1/p' <<<"$ratio")×"
  fi
  echo "| $1 | $p50 | $p99 | $memory | $start | $ratio |"
}
row "ResampleJpegFile 240, Q95" resample
row "libjpeg decode at 1/8, in process (floor)" decode resample
row "djpeg -scale 1/8 (floor)" djpeg resample
row "vipsthumbnail --size 240" vips resample
row "convert -thumbnail 240x240" magick resample
row "convert -define jpeg:size=480x480 -thumbnail" magicksize resample
row "TransformJpegFile rotate right, all markers" transform
row "jpegtran -rotate 90 -trim -copy all" jpegtran transform
