#!/usr/bin/env bash
# Video conversion against the ffmpeg tool doing the same job: 10-second
# side-by-side H.264 clips with AAC sound, at 1920 x 1080 (half width per
# eye, as 1080p 3D broadcasts and players carry it) and at 3840 x 1080 (full
# width per eye), each converted to "Colour Anaglyph" MPEG-4 (XVID) AVI with
# 16-bit PCM sound. SIZES="1920x1080 3840x1080" picks the sizes.
#
#   bench/video_convert.sh [BUILD_DIR]      (run by `make bench`)
#
# Prints frames per second and peak resident memory of both, and their
# ratios measured in this run, with the load average (two shared cores:
# a busy machine slows both sides). The clip is made once and cached in
# BUILD_DIR/bench-data. RUNS=n repeats each side n times and keeps the best.
# OTHER_CLI=path/to/vistereon-cli also runs another build's tool (main's,
# say) on the same clip in the same run, for a before-and-after ratio.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
runs="${RUNS:-1}"
seconds="${SECONDS_OF_CLIP:-10}"
cli="$build/vistereon-cli"
[ -x "$cli" ] || { echo "video_convert: $cli not built" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "video_convert: /usr/bin/time missing (package time)" >&2; exit 1; }

data="$build/bench-data"
mkdir -p "$data"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT

# The clip of one size, made once: two eyes of the same moving scene, the
# right one shifted by 24 pixels so that the anaglyph has real disparity to
# show, and a tone for the sound.
make_clip() {
  local width=$1 eye=$(($1 / 2))
  local clip="$data/sbs_${width}x1080_${seconds}s.mp4"
  if [ ! -s "$clip" ]; then
    echo "video_convert: making $clip (once)" >&2
    local graph="[0:v]split[a][b];[a]crop=$eye:1080:24:0[l];[b]crop=$eye:1080:0:0[r];[l][r]hstack,format=yuv420p[v]"
    ffmpeg -hide_banner -loglevel error -y \
      -f lavfi -i "testsrc2=size=$((eye + 24))x1080:rate=25:duration=$seconds" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
      -filter_complex "$graph" \
      -map "[v]" -map 1:a -ac 2 -c:v libx264 -preset veryfast -crf 20 -c:a aac -b:a 128k \
      -shortest "$clip.tmp.mp4"
    mv "$clip.tmp.mp4" "$clip"
  fi
  echo "$clip"
}

# One timed run: prints "seconds peak_kB cpu_seconds".
measure() {
  local log="$out/time.log"
  /usr/bin/time -v -o "$log" "$@" >/dev/null 2>"$out/stderr.log" || {
    echo "video_convert: failed: $*" >&2
    cat "$out/stderr.log" >&2
    exit 1
  }
  local wall peak cpu
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$log")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$log")
  cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {print s}' "$log")
  # h:mm:ss or m:ss.ss
  wall=$(echo "$wall" | awk -F: '{s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s}')
  echo "$wall $peak $cpu"
}

best() {  # best of $runs: lowest time, and the peak and CPU time of that run
  local bestTime="" bestPeak="" bestCpu=""
  for ((i = 0; i < runs; ++i)); do
    read -r t p c < <(measure "$@")
    if [ -z "$bestTime" ] || awk -v a="$t" -v b="$bestTime" 'BEGIN {exit !(a < b)}'; then
      bestTime=$t
      bestPeak=$p
      bestCpu=$c
    fi
  done
  echo "$bestTime $bestPeak $bestCpu"
}

run_size() {
  local width=$1 clip frames
  clip=$(make_clip "$width")
  frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$clip")
  local load_before load_after
  load_before=$(cut -d' ' -f1-3 /proc/loadavg)
  read -r ours_t ours_p ours_c < <(best "$cli" video convert "$clip" "$out/ours.avi" --from parallel \
    --to colour-anaglyph --encoder mpeg4 --audio --no-progress)
  local other_t="" other_p="" other_c=""
  if [ -n "${OTHER_CLI:-}" ]; then
    read -r other_t other_p other_c < <(best "$OTHER_CLI" video convert "$clip" "$out/other.avi" --from parallel \
      --to colour-anaglyph --encoder mpeg4 --audio --no-progress)
  fi
  read -r ff_t ff_p ff_c < <(best ffmpeg -hide_banner -nostdin -loglevel error -y -i "$clip" -vf stereo3d=sbsl:arcc \
    -c:v mpeg4 -vtag XVID -q:v 4 -c:a pcm_s16le "$out/ffmpeg.avi")
  load_after=$(cut -d' ' -f1-3 /proc/loadavg)

  local ours_frames ours_size ff_size
  ours_frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets -of csv=p=0 \
    "$out/ours.avi")
  ours_size=$(stat -c %s "$out/ours.avi")
  ff_size=$(stat -c %s "$out/ffmpeg.avi")

  awk -v w="$width" -v n="$frames" -v on="$ours_frames" -v ot="$ours_t" -v op="$ours_p" -v ft="$ff_t" -v fp="$ff_p" \
      -v os="$ours_size" -v fs="$ff_size" -v oc="$ours_c" -v fc="$ff_c" -v l0="$load_before" -v l1="$load_after" \
      -v cores="$(nproc)" -v xt="$other_t" -v xp="$other_p" -v xc="$other_c" 'BEGIN {
    printf "== video_convert: %d frames of %dx1080 side-by-side H.264 + AAC -> Colour Anaglyph MPEG-4 AVI + PCM\n", n, w
    printf "%-16s %8s %10s %10s %10s %10s\n", "", "fps", "peak MB", "seconds", "CPU s", "file MB"
    printf "%-16s %8.1f %10.1f %10.2f %10.2f %10.1f\n", "vistereon-cli", on / ot, op / 1024, ot, oc, os / 1048576
    printf "%-16s %8.1f %10.1f %10.2f %10.2f %10.1f\n", "ffmpeg", n / ft, fp / 1024, ft, fc, fs / 1048576
    if (xt != "") printf "%-16s %8.1f %10.1f %10.2f %10.2f\n", "OTHER_CLI", n / xt, xp / 1024, xt, xc
    printf "ratio ours/ffmpeg: fps %.2f (target >= 1), peak memory %.2f (target <= 1.1), CPU time %.2f\n", \
      (on / ot) / (n / ft), op / fp, oc / fc
    if (xt != "") printf "ratio OTHER_CLI/ffmpeg: fps %.2f, peak memory %.2f\n", (n / xt) / (n / ft), xp / fp
    printf "frames written: %d of %d; load average before %s, after %s (%d cores)\n", on, n, l0, l1, cores
    printf "summary|Video convert %dx1080 peak memory / ffmpeg|%.2fx|<= 1.1x\n", w, op / fp
    printf "summary|Video convert %dx1080 frames per second / ffmpeg|%.2fx|>= 1.0x\n", w, (on / ot) / (n / ft)
  }'
}

for size in ${SIZES:-1920x1080 3840x1080}; do
  run_size "${size%x*}"
done
