#!/usr/bin/env bash
# Batch conversion of 200 side-by-side 1080p JPEGs (960 x 1080 per eye) into
# "Colour Anaglyph" JPEGs, three ways over the same files:
#   - vistereon-cli batch convert (one process; it reads the next file and
#     writes the last one beside the work on the current one, with both cores),
#   - a shell loop of vistereon-cli convert (one process per picture),
#   - GNU parallel running ffmpeg -vf stereo3d=sbsl:arcd, one job per core.
#
#   bench/batch_convert.sh [BUILD_DIR]      (run by `make bench`)
#
# The three are interleaved, RUNS=n rounds (default 1), and the best time of
# each is kept; prints pictures per second and the ratios measured in this
# run, with the load average (the two cores are shared: a busy machine slows
# every side). The pictures are made once and cached in BUILD_DIR/bench-data.
# COUNT=n changes the number of pictures.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${RUNS:-1}"
count="${COUNT:-200}"
cli="$build/vistereon-cli"
[ -x "$cli" ] || { echo "batch_convert: $cli not built" >&2; exit 1; }
command -v parallel >/dev/null || { echo "batch_convert: GNU parallel missing (package parallel)" >&2; exit 1; }
cores=$(nproc)

data="$build/bench-data/sbs1080_jpg_$count"
if [ ! -f "$data/done" ]; then
  echo "batch_convert: making $count side-by-side 1080p JPEGs in $data (once)" >&2
  rm -rf "$data"
  mkdir -p "$data"
  # Frames of a moving test scene; the right eye sees it 24 pixels further
  # on, so the anaglyph has disparity to show.
  graph="[0:v]split[a][b];[a]crop=960:1080:24:0[l];[b]crop=960:1080:0:0[r];[l][r]hstack"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=984x1080:rate=25" \
    -filter_complex "$graph" -frames:v "$count" -q:v 3 "$data/sbs%04d.jpg"
  touch "$data/done"
fi
mapfile -t files < <(ls "$data"/sbs*.jpg)
[ "${#files[@]}" -eq "$count" ] || { echo "batch_convert: expected $count pictures in $data" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

now() { date +%s.%N; }

run_batch() {
  rm -f "$data"/ana_*.jpg
  "$cli" batch convert "${files[@]}" --from parallel --to colour-anaglyph --type jpg --prefix ana_ --no-progress \
    >/dev/null 2>"$work/batch.log" || { cat "$work/batch.log" >&2; exit 1; }
}
run_loop() {
  mkdir -p "$work/loop"
  for f in "${files[@]}"; do
    "$cli" convert "$f" "$work/loop/$(basename "$f")" --from parallel --to colour-anaglyph >/dev/null 2>&1 ||
      { echo "batch_convert: convert failed on $f" >&2; exit 1; }
  done
}
run_ffmpeg() {
  mkdir -p "$work/ff"
  printf '%s\n' "${files[@]}" | parallel -j "$cores" --halt now,fail=1 \
    ffmpeg -hide_banner -loglevel error -y -i {} -vf stereo3d=sbsl:arcd -q:v 3 "$work/ff/{/}"
}

timed() {  # prints the wall seconds of "$@"
  local t0 t1
  t0=$(now)
  "$@"
  t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f\n", b - a}'
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
best_batch="" best_loop="" best_ff=""
keep_best() { awk -v a="$1" -v b="$2" 'BEGIN {print (b == "" || a < b) ? a : b}'; }
for ((r = 0; r < runs; ++r)); do
  best_batch=$(keep_best "$(timed run_batch)" "$best_batch")
  best_loop=$(keep_best "$(timed run_loop)" "$best_loop")
  best_ff=$(keep_best "$(timed run_ffmpeg)" "$best_ff")
done
written=$(ls "$data"/ana_*.jpg | wc -l)
[ "$written" -eq "$count" ] || { echo "batch_convert: batch convert wrote $written of $count" >&2; exit 1; }
rm -f "$data"/ana_*.jpg

pps() { awk -v n="$count" -v t="$1" 'BEGIN {printf "%.2f", n / t}'; }
echo "== batch_convert: $count side-by-side 1920x1080 JPEGs -> colour anaglyph JPEG, $cores cores, best of $runs"
echo "   load average before: $load_before, after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '   %-44s %8s s  %8s pictures/s\n' "vistereon-cli batch convert" "$best_batch" "$(pps "$best_batch")"
printf '   %-44s %8s s  %8s pictures/s\n' "shell loop of vistereon-cli convert" "$best_loop" "$(pps "$best_loop")"
printf '   %-44s %8s s  %8s pictures/s\n' "parallel -j$cores ffmpeg -vf stereo3d=sbsl:arcd" "$best_ff" "$(pps "$best_ff")"
awk -v b="$best_batch" -v l="$best_loop" -v f="$best_ff" 'BEGIN {
  printf "   ratio batch convert / shell loop:      %.2f x the pictures per second\n", l / b
  printf "   ratio batch convert / parallel ffmpeg: %.2f x the pictures per second\n", f / b
  printf "summary|Batch convert 200 1080p JPEGs, pictures/s / shell loop of convert|%.2fx|> 1x\n", l / b
  printf "summary|Batch convert 200 1080p JPEGs, pictures/s / parallel ffmpeg stereo3d|%.2fx|> 1x\n", f / b
}'
