#!/usr/bin/env bash
# Times the export run (export_run_bench, the run of the dialog's Start)
# against its peers on the same pictures in the same run, single-threaded:
#   copy only                 vs cp of the same files
#   resampled to 1024 pixels  vs vipsthumbnail --size 1024 (Q=95)
# and reports the longest pause between two of the run's yields, which is the
# time the dialog does not answer.  The pictures (copies of the large photos
# beside the repository) lie in a temporary folder, never in the repository,
# and every target is emptied from the page cache's point of view alike: each
# tool reads inputs that the one before it read too.  Every tool is one
# process for the whole batch, so its start-up is paid once and not
# subtracted.  The tools take turns in ROUNDS rounds after one unmeasured
# pass of each; a figure is the median of the rounds with their range and the
# ratio is taken round by round (bench_ratio).
#
#   bench/export_bench.sh [BUILD_DIR]     (default: build; COPIES=250 ROUNDS=3 CPU=last PHOTOS=...)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
photos=${PHOTOS:-$root/../shared/testdata/photos/large}
copies=${COPIES:-250}
rounds=${ROUNDS:-3}

command -v vipsthumbnail >/dev/null || { echo "export_bench: vipsthumbnail is missing (scripts/install-deps)" >&2; exit 1; }
cmake --build "$build" --target export_run_bench bench_ratio >/dev/null
driver=$build/bench/export_run_bench
ratio_tool=$build/bench/bench_ratio

work=$(mktemp -d /tmp/kivora-export-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/in"
for photo in "$photos"/*.jpg; do
  name=$(basename "$photo" .jpg)
  for i in $(seq "$copies"); do cp "$photo" "$work/in/$name-$i.jpg"; done
done
count=$(ls "$work/in" | wc -l)
export VIPS_CONCURRENCY=1
pin=()
command -v taskset >/dev/null && pin=(taskset -c "${CPU:-$(($(nproc) - 1))}")

now() { date +%s%N; }
ms() { echo $(( ($2 - $1) / 1000000 )); }

mkdir "$work/samples"
longest_copy=0; longest_resample=0
# One unmeasured pass of each tool, so that no figure pays for a cold cache.
mkdir "$work/out"; "${pin[@]}" cp "$work"/in/*.jpg "$work/out/"; rm -rf "$work/out"
"${pin[@]}" "$driver" copy "$work/in" "$work/out" >/dev/null; rm -rf "$work/out"
for round in $(seq "$rounds"); do
  rm -rf "$work/out"; mkdir "$work/out"
  t0=$(now); "${pin[@]}" cp "$work"/in/*.jpg "$work/out/"; t1=$(now)
  cp_ms=$(ms "$t0" "$t1")
  rm -rf "$work/out"
  line=$("${pin[@]}" "$driver" copy "$work/in" "$work/out")
  copy_ms=$(sed -n 's/.* ms=\([0-9]*\).*/\1/p' <<<"$line")
  longest=$(sed -n 's/.*longest_ms=\([0-9.]*\).*/\1/p' <<<"$line")
  longest_copy=$(awk -v a="$longest_copy" -v b="$longest" 'BEGIN { print (b > a) ? b : a }')
  rm -rf "$work/out"; mkdir "$work/out"
  t0=$(now); "${pin[@]}" vipsthumbnail --size 1024 -o "$work/out/%s.jpg[Q=95]" "$work"/in/*.jpg; t1=$(now)
  vips_ms=$(ms "$t0" "$t1")
  rm -rf "$work/out"
  line=$("${pin[@]}" "$driver" resample "$work/in" "$work/out")
  resample_ms=$(sed -n 's/.* ms=\([0-9]*\).*/\1/p' <<<"$line")
  longest=$(sed -n 's/.*longest_ms=\([0-9.]*\).*/\1/p' <<<"$line")
  median=$(sed -n 's/.*median_ms=\([0-9.]*\).*/\1/p' <<<"$line")
  longest_resample=$(awk -v a="$longest_resample" -v b="$longest" 'BEGIN { print (b > a) ? b : a }')
  for v in cp copy vips resample; do eval "echo \$${v}_ms" > "$work/samples/$v.$round"; done
  echo "round $round: cp ${cp_ms} ms, export copy ${copy_ms} ms, vipsthumbnail ${vips_ms} ms, export resample ${resample_ms} ms (median picture ${median} ms)"
done
echo "pictures: $count ($(du -sh "$work/in" | cut -f1)), medians of $rounds rounds (lowest-highest)," \
  "pinned to cpu ${pin[2]:-none}, load average $(cut -d' ' -f1-3 /proc/loadavg) (a shared machine: compare ratios within one run)"
echo "copy:     $("$ratio_tool" --ours-over-peer "$work/samples/copy" "$work/samples/cp") (ours = export run, peer = cp; goal <= 1.2)"
echo "resample: $("$ratio_tool" --ours-over-peer "$work/samples/resample" "$work/samples/vips") (ours = export run, peer = vipsthumbnail; goal <= 1.0)"
echo "longest pause between two yields: copy ${longest_copy} ms, resample ${longest_resample} ms"
