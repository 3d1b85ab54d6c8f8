#!/usr/bin/env bash
# Runs every vistereon-cli command on the real test pictures and records what
# each one gave, so two builds can be compared output for output.
#
#   scripts/compare-cli-outputs.sh BUILD_DIR OUT_DIR
#       Runs BUILD_DIR/vistereon-cli in a fresh temporary folder and writes
#         OUT_DIR/manifest.txt   one line per command:
#                                ID exit=N stdout=SHA256 stderr=SHA256 [FILE=SHA256 ...]
#                                (input:NAME lines record the inputs made here,
#                                '# ' lines the core count and ffmpeg version)
#         OUT_DIR/commands.txt   ID and the command line it stands for
#         OUT_DIR/logs/          each command's stdout and stderr (paths normalised)
#         OUT_DIR/out/ID/        each command's output files
#       OUT_DIR must not exist yet, or be empty.
#
#   scripts/compare-cli-outputs.sh --diff OUT_A OUT_B
#       Compares two manifests (OUT_x may be a folder or a manifest file);
#       lists the lines that differ and exits 1 if any do, 0 if none.
#
# Pictures are compared by their bytes. Videos are compared by their decoded
# frames and sound (ffmpeg's framemd5), because the container records the
# muxer's version. stdout and stderr are hashed with the build, work and
# output folders replaced by <build>, <work> and <out>. Compare runs made
# with the same number of cores: the mpeg4 encoder's slices follow it.
#
# Test pictures: $VIST_TESTDATA (default /work/shared/testdata/real, else
# ../shared/testdata/real beside the checkout). Needs ffmpeg and sha256sum.
# About a minute on two cores.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

usage() {
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//' >&2
  exit "${1:-2}"
}

# --- --diff -------------------------------------------------------------------
manifest_of() {
  if [ -d "$1" ]; then echo "$1/manifest.txt"; else echo "$1"; fi
}

diff_outputs() {
  local a b
  a="$(manifest_of "$1")"
  b="$(manifest_of "$2")"
  for m in "$a" "$b"; do
    [ -f "$m" ] || { echo "compare-cli-outputs: no manifest at $m" >&2; exit 2; }
  done
  python3 - "$a" "$b" <<'PY'
import os
import sys


def read(path, headers=None):
    rows, order = {}, []
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("# ") and headers is not None:
                k, _, v = line[2:].partition(" ")
                headers[k] = v
            if not line or line.startswith("#"):
                continue
            key = line.split(" ", 1)[0]
            rows[key] = line
            order.append(key)
    return rows, order


def fields(line):
    out = {}
    for tok in line.split(" ")[1:]:
        k, _, v = tok.partition("=")
        out[k] = v
    return out


def commands(manifest):
    path = os.path.join(os.path.dirname(manifest), "commands.txt")
    if not os.path.exists(path):
        return {}
    rows, _ = read(path)
    return rows


a_path, b_path = sys.argv[1], sys.argv[2]
ha, hb = {}, {}
a, a_order = read(a_path, ha)
b, b_order = read(b_path, hb)
# The machine a run saw: results may rightly differ when these do (the mpeg4
# encoder cuts a picture into one slice per core), so say so first.
for k in sorted(set(ha) | set(hb)):
    if ha.get(k) != hb.get(k):
        print(f"note: the runs differ in {k}: A {ha.get(k)!r}, B {hb.get(k)!r}", file=sys.stderr)
ca, cb = commands(a_path), commands(b_path)
keys = a_order + [k for k in b_order if k not in a]
differ = 0
for k in keys:
    la, lb = a.get(k), b.get(k)
    if la == lb and ca.get(k) == cb.get(k):
        continue
    differ += 1
    if la is None or lb is None:
        print(f"{k}: only in {'B' if la is None else 'A'}")
    else:
        fa, fb = fields(la), fields(lb)
        what = [n for n in list(fa) + [n for n in fb if n not in fa] if fa.get(n) != fb.get(n)]
        if ca.get(k) != cb.get(k):
            what.insert(0, "command line")
        print(f"{k}: {', '.join(what)} differ")
    if la is not None:
        print(f"  A {la}")
    if lb is not None:
        print(f"  B {lb}")
    if ca.get(k) != cb.get(k):
        print(f"  A {ca.get(k)}\n  B {cb.get(k)}")
total = len(keys)
if differ:
    print(f"compare-cli-outputs: {differ} of {total} lines differ", file=sys.stderr)
    sys.exit(1)
print(f"compare-cli-outputs: all {total} lines agree", file=sys.stderr)
PY
}

if [ "${1:-}" = "--diff" ]; then
  [ $# -eq 3 ] || usage
  diff_outputs "$2" "$3"
  exit $?
fi
case "${1:-}" in -h|--help) usage 0 ;; "") usage ;; esac
[ $# -eq 2 ] || usage

# --- set-up -------------------------------------------------------------------
build="$(cd "$1" && pwd)"
cli="$build/vistereon-cli"
[ -x "$cli" ] || { echo "compare-cli-outputs: no vistereon-cli in $build" >&2; exit 2; }
if [ -e "$2" ] && [ -n "$(ls -A "$2")" ]; then
  echo "compare-cli-outputs: $2 is not empty; give a new folder" >&2
  exit 2
fi
mkdir -p "$2"
outdir="$(cd "$2" && pwd)"
testdata="${VIST_TESTDATA:-/work/shared/testdata/real}"
[ -d "$testdata" ] || testdata="$here/../../shared/testdata/real"
[ -f "$testdata/cones_left.png" ] || { echo "compare-cli-outputs: no test pictures in $testdata" >&2; exit 2; }
for tool in ffmpeg sha256sum python3 timeout; do
  command -v "$tool" >/dev/null || { echo "compare-cli-outputs: needs $tool" >&2; exit 2; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/vistereon-cli-compare.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir in out logs home
# Nothing from the user's set-up may reach the program: settings, log file,
# locale, time zone and sound all fixed.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_CACHE_HOME="$work/home/.cache" \
       XDG_DATA_HOME="$work/home/.local/share" LC_ALL=C TZ=UTC SDL_AUDIODRIVER=dummy
unset DISPLAY WAYLAND_DISPLAY
manifest="$work/manifest.txt"
commands="$work/commands.txt"
# What the results may rightly depend on besides the program: the number of
# cores (the mpeg4 encoder cuts each picture into one slice per core) and the
# ffmpeg that makes the clips and decodes the videos. --diff shows these when
# two runs differ in them.
{
  echo "# cpus $(nproc)"
  echo "# ffmpeg $(ffmpeg -hide_banner -version | head -1)"
} > "$manifest"
: > "$commands"
count=0

sha() { sha256sum | cut -d' ' -f1; }

# The folders of this run in the text a command printed, replaced so that two
# runs (or two builds in different folders) print the same.
literal() { printf '%s' "$1" | sed 's/[][\\.*^$|]/\\&/g'; }
normalise() {
  sed -e "s|$(literal "$outdir")|<out>|g" -e "s|$(literal "$work")|<work>|g" -e "s|$(literal "$build")|<build>|g"
}

# Decoded frames and sound of a video, one checksum per frame; the muxer's own
# header line is left out.
frames_of() {
  ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i "$1" -map 0 -fflags +bitexact \
    -f framemd5 - 2>/dev/null | grep -v '^#software' || true
}

# name=hash for one output file: videos by their frames, the rest by bytes.
file_hash() {
  local f="$1"
  case "${f,,}" in
    *.avi|*.webm|*.wmv|*.mkv|*.mp4|*.mov|*.mpg)
      local fr
      fr="$(frames_of "$f")"
      if grep -q '^[0-9]' <<<"$fr"; then
        echo "frames:$(sha <<<"$fr")"
      else
        # Nothing decodable: fall back to the bytes so a change still shows.
        echo "undecodable:$(sha < "$f")"
      fi
      ;;
    *) sha < "$f" ;;
  esac
}

# `filter --help` prints the --apply description from a string that no longer
# exists when the help is shown, so its bytes change from run to run. Until
# that is mended, its description is left out of the comparison.
mask_apply_help() {
  awk '/^  --apply / { print "  --apply <description not compared>"; skip = 1; next }
       skip && /^  --/ { skip = 0 }
       !skip { print }'
}

# run ID [--mask FILTER] ARGS...
# Runs the CLI with ARGS from the work folder. An argument starting with @/
# names an output: it lands in out/ID/. Records one manifest line.
run() {
  local id="$1"; shift
  local mask=""
  if [ "${1:-}" = "--mask" ]; then mask="$2"; shift 2; fi
  local dir="out/$id" args=() a
  mkdir -p "$dir"
  for a in "$@"; do
    if [[ "$a" == @/* ]]; then args+=("$dir/${a#@/}"); else args+=("$a"); fi
  done
  printf '%s vistereon-cli%s\n' "$id" "$(printf ' %q' "${args[@]}")" >> "$commands"
  local rc=0
  timeout 120 "$cli" "${args[@]}" > "logs/$id.stdout.raw" 2> "logs/$id.stderr.raw" < /dev/null || rc=$?
  normalise < "logs/$id.stdout.raw" > "logs/$id.stdout"
  normalise < "logs/$id.stderr.raw" > "logs/$id.stderr"
  if [ -n "$mask" ]; then
    "$mask" < "logs/$id.stdout" > "logs/$id.stdout.masked"
    mv "logs/$id.stdout.masked" "logs/$id.stdout"
  fi
  rm -f "logs/$id.stdout.raw" "logs/$id.stderr.raw"
  local line="$id exit=$rc stdout=$(sha < "logs/$id.stdout") stderr=$(sha < "logs/$id.stderr")"
  local f
  while IFS= read -r -d '' f; do
    line+=" ${f#"$dir/"}=$(file_hash "$f")"
  done < <(find "$dir" -type f -print0 | LC_ALL=C sort -z)
  echo "$line" >> "$manifest"
  count=$((count + 1))
}

# An input made here, recorded so that a difference in it is not blamed on
# the program.
record_input() {
  local f="$1"
  echo "input:${f#in/} exit=- $(basename "$f")=$(file_hash "$f")" >> "$manifest"
}

FF=(ffmpeg -nostdin -hide_banner -loglevel error -y -threads 1)
BITEXACT=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact)

# --- inputs -------------------------------------------------------------------
cp "$testdata"/cones_*.png "$testdata"/photo_*.jpg "$testdata"/*.mpo in/
chmod u+w in/*
# The cones pair with black bars above and below, for the border crop.
"${FF[@]}" -i in/cones_left.png -vf "pad=450:455:0:40" "${BITEXACT[@]}" in/bars_left.png
"${FF[@]}" -i in/cones_right.png -vf "pad=450:455:0:40" "${BITEXACT[@]}" in/bars_right.png
# Twelve frames that pan across each view of the cones, ten a second: a left
# and a right clip, and both side by side with a tone (for the sound options).
for eye in left right; do
  "${FF[@]}" -loop 1 -framerate 10 -i "in/cones_$eye.png" -vf "crop=400:300:x=2*n:y=n,format=yuv420p" \
    -frames:v 12 -c:v mpeg4 -q:v 2 "${BITEXACT[@]}" "in/clip_$eye.avi"
done
"${FF[@]}" -i in/clip_left.avi -i in/clip_right.avi -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=1.2" \
  -filter_complex "[0:v][1:v]hstack" -c:v mpeg4 -q:v 2 -c:a pcm_s16le -shortest "${BITEXACT[@]}" in/clip_sbs.avi
"${FF[@]}" -i in/clip_left.avi -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=1.2" \
  -c:v copy -c:a pcm_s16le -shortest "${BITEXACT[@]}" in/clip_left_sound.avi
for f in in/*; do record_input "$f"; done

L=in/cones_left.png R=in/cones_right.png GT=in/cones_gt.png
PL=in/photo_left.jpg PR=in/photo_right.jpg
MPO=in/frozenpond.mpo

# --- the tool and its help ----------------------------------------------------
run help --help
run version --version
run unknown_command nosuch
mapfile -t listed < <("$cli" --help | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ {
                        line = $0; sub(/^  /, "", line); split(line, w, "  "); print w[1] } on && /^$/ { on = 0 }')
for c in "${listed[@]}"; do
  read -r -a words <<<"$c"
  id="help_$(IFS=_; echo "${words[*]}")"
  if [ "$c" = "filter" ]; then run "$id" --mask mask_apply_help "${words[@]}" --help
  else run "$id" "${words[@]}" --help; fi
done
run formats formats
run formats_json formats --json

# --- info and detect, on every real file and the clips -------------------------
for f in in/cones_gt.png in/cones_left.png in/cones_mask.png in/cones_right.png \
         in/frame_size.mpo in/frozenpond.mpo in/photo_left.jpg in/photo_right.jpg; do
  n="$(basename "$f")"; n="${n%.*}"
  run "info_$n" info "$f"
  run "info_json_$n" info "$f" --json
  run "detect_$n" detect "$f"
  run "detect_json_$n" detect "$f" --json
done
for f in in/clip_sbs.avi in/clip_left.avi; do
  n="$(basename "$f" .avi)"
  run "info_$n" info "$f"
  run "info_json_$n" info "$f" --json
done
run info_missing info in/no_such_file.png

# --- split: every layout, on a picture of odd height ------------------------------
for id in $(seq 0 27); do
  run "split_from$(printf %02d "$id")" split "$L" @/left.png @/right.png --from "$id"
done
for id in 2 5 7 11 13 15 16; do
  run "split_fast_from$(printf %02d "$id")" split "$L" @/left.png @/right.png --from "$id" --fast
done
run split_mpo_parallel split "$MPO" @/left.png @/right.png --from 0
run split_mpo_small split in/frame_size.mpo @/left.png @/right.png --from above/below
run split_photo_jpg split "$PL" @/left.jpg @/right.jpg --from cross-eyed
run split_type_bmp split "$L" @/left.out @/right.out --from 0 --type bmp
run split_json split "$L" @/left.png @/right.png --from 2 --json
run split_display_type split "$L" @/left.png @/right.png --from 30
run split_unknown_layout split "$L" @/left.png @/right.png --from nosuchlayout

# --- combine: every layout and display type, every file type ----------------------
for id in $(seq 0 37); do
  run "combine_to$(printf %02d "$id")" combine "$L" "$R" @/out.png --to "$id"
done
for id in 8 9 18 35; do
  run "combine_out2_to$(printf %02d "$id")" combine "$L" "$R" @/out.png --to "$id" --out2 @/out2.png
done
for id in 2 5 7 13 15 16 17; do
  run "combine_fast_to$(printf %02d "$id")" combine "$L" "$R" @/out.png --to "$id" --fast
done
# The Vuzix layouts carry a line code that their decoder looks for, so they
# are split from what combine wrote (an ordinary picture has none).
for id in 17 $(seq 19 27); do
  run "split_roundtrip_from$id" split "out/combine_to$id/out.png" @/left.png @/right.png --from "$id"
done
run combine_swap combine "$L" "$R" @/out.png --to 4 --swap
run combine_json combine "$L" "$R" @/out.png --to 0 --json
for t in jpg png bmp jps bms psd mpo raw; do
  run "combine_type_$t" combine "$PL" "$PR" "@/out.$t" --to 0
done
run combine_type_flag combine "$L" "$R" @/out.dat --to 0 --type 3
run combine_names combine "$L" "$R" @/out.png --to colour-anaglyph
run combine_names_vuzix combine "$L" "$R" @/out.png --to vuzix-cross-view
run combine_unknown_ext combine "$L" "$R" @/out.xyz --to 0
run combine_output_is_input combine "$L" "$R" "$R" --to 0
run combine_missing_arg combine "$L" "$R" --to 0
mkdir -p out/combine_no_clobber && cp "$L" out/combine_no_clobber/exists.png
run combine_no_clobber combine "$L" "$R" @/exists.png --to 0 --no-clobber

# --- convert: from every layout, to every layout and display type ---------------
for id in $(seq 0 27); do
  run "convert_from$(printf %02d "$id")" convert "$L" @/out.png --from "$id" --to 4
done
for id in $(seq 0 37); do
  run "convert_to$(printf %02d "$id")" convert "$MPO" @/out.png --from 0 --to "$id"
done
run convert_out2 convert "$MPO" @/out.png --from 0 --to 18 --out2 @/out2.png
run convert_fast convert "$MPO" @/out.png --from 0 --to 5 --fast
run convert_swap convert "$MPO" @/out.png --from 0 --to 2 --swap
run convert_names convert "$PL" @/out.jpg --from above/below --to NineTile
run convert_mpo_out convert "$MPO" @/out.mpo --from parallel --to parallel
run convert_missing_input convert in/no_such_file.png @/out.png --from 0 --to 0

# --- filter: every function once, chains, fast forms, saved sets ---------------
# Parameters where a function needs them; the depth-map functions get the
# ground-truth disparity as their right picture.
declare -A params=(
  [7]=":0.3,200" [12]=":1,1,0,0,0,0" [16]=":1,0,1,1,0,1" [17]=":7" [18]=":2.5" [19]=":300,250"
  [21]=":1,255,0" [22]=":1,255,1" [24]=":6" [26]=":1" [32]=":0.3,128" [33]=":-5" [34]=":10,20,5,15"
  [35]=":500,400" [36]=":2,9" [37]=":640,480" [38]=":400,300" [40]=":0,0" [41]=":120,100"
  [43]=":10,240,1.3" [45]=":75" [46]=":0.2,255"
)
depth_right=" 7 21 22 26 32 44 46 "
for id in $(seq 0 46); do
  right="$R"
  [[ "$depth_right" == *" $id "* ]] && right="$GT"
  run "filter_$(printf %02d "$id")" filter "$L" "$right" @/left.png @/right.png --apply "$id${params[$id]:-}"
done
run filter_auto_align_photo filter "$PL" "$PR" @/left.png @/right.png --apply 4 --apply 27
run filter_chain_geometry filter "$L" "$R" @/left.png @/right.png \
  --apply 2 --apply 31 --apply 19:300,250 --apply 34:10,10,5,5 --apply 17:4 --save-set @/set.flt
run filter_chain_colour filter "$L" "$R" @/left.png @/right.png \
  --apply 5 --apply 6 --apply 43:10,240,1.2 --apply 42 --apply 10 --apply 8 --save-set @/set.flt
run filter_chain_depth filter "$L" "$R" @/left.png @/right.png --apply 3 --apply 44 --apply 26:1
run filter_chain_fast filter "$L" "$R" @/left.png @/right.png \
  --apply 45:50 --apply 0 --apply 1 --apply 24:4 --apply 36:1,5 --fast
run filter_missing_params filter "$L" "$R" @/left.png @/right.png --apply 33 --apply 45
run filter_none filter "$L" "$R" @/left.png @/right.png
cp out/filter_chain_geometry/set.flt in/geometry.flt
cp out/filter_chain_colour/set.flt in/colour.flt
run combine_filters combine "$L" "$R" @/out.png --to 4 --filters in/geometry.flt
run convert_filters convert "$MPO" @/out.png --from 0 --to 0 --filters in/colour.flt

# --- depth, make3d, depthcue, rds, linecode, align -------------------------------
run depth depth "$L" "$R" @/depth.png
run depth_fast depth "$L" "$R" @/depth.png --fast
run depth_photo_fast depth "$PL" "$PR" @/depth.png --fast
run depth_json depth "$L" "$R" @/depth.png --json
run make3d make3d "$L" "$GT" @/out.png
run make3d_options make3d "$L" "$GT" @/out.png --magnitude 0.5 --background 128
run make3d_tiles8 make3d "$L" "$GT" @/out.png --tiles 8
run make3d_tiles9 make3d "$L" "$GT" @/out.png --tiles 9
run make3d_tiles9_reverse make3d "$L" "$GT" @/out.png --tiles 9 --reverse --magnitude 1.5
run make3d_bad_background make3d "$L" "$GT" @/out.png --background 300
for mode in generic landscape portrait; do
  run "depthcue_$mode" depthcue "$L" @/left.png @/right.png "--$mode"
done
run depthcue_photo depthcue "$PL" @/left.jpg @/right.jpg --generic
run rds rds "$GT" @/left.png @/right.png
run rds_options rds "$GT" @/left.png @/right.png --magnitude 0.4 --background 100
for code in 1 2 3 10 20 30 0 abc; do
  run "linecode_$code" linecode "$code" @/code.png
done
run align_vertical align "$PL" "$PR" @/left.png @/right.png --vertical
run align_vertical_json align "$PL" "$PR" @/left.png @/right.png --vertical --json
run align_rotate align "$PL" "$PR" @/left.jpg @/right.jpg --rotate --json
run align_crop_borders align in/bars_left.png in/bars_right.png @/left.png @/right.png --crop-borders
run align_crop_borders_json align in/bars_left.png in/bars_right.png @/left.png @/right.png --crop-borders --json
run align_no_mode align "$PL" "$PR" @/left.png @/right.png

# --- video ----------------------------------------------------------------------
S=in/clip_sbs.avi
for id in 0 1 2 4 5 7 13; do
  run "video_convert_to$(printf %02d "$id")" video convert "$S" @/out.avi --from 0 --to "$id" --no-progress
done
run video_convert_lossless video convert "$S" @/out.avi --from 0 --to 2 --encoder lossless --no-progress
run video_convert_audio video convert "$S" @/out.avi --from 0 --to 4 --audio --no-progress
run video_convert_range video convert "$S" @/out.avi --from 0 --to 0 --start 3 --frames 5 --no-progress
run video_convert_filters video convert "$S" @/out.avi --from 0 --to 0 --filters in/colour.flt --no-progress
run video_convert_pad16 video convert "$S" @/out.avi --from 0 --to 0 --pad16 --no-progress
run video_convert_webm video convert "$S" @/out.webm --from 0 --to 4 --no-progress
run video_convert_wmv video convert "$S" @/out.wmv --from 0 --to 4 --no-progress
run video_convert_avi_writer video convert "$S" @/out.avi --from 0 --to 4 --encoder avi --no-progress
run video_join video join in/clip_left.avi in/clip_right.avi @/out.avi --to 0 --no-progress
run video_join_anaglyph_lossless video join in/clip_left.avi in/clip_right.avi @/out.avi --to 4 --encoder lossless --no-progress
run video_join_delay video join in/clip_left.avi in/clip_right.avi @/out.avi --to 2 --delay 2 --frames 6 --no-progress
run video_join_delay_right video join in/clip_left.avi in/clip_right.avi @/out.avi --to 2 --delay -2 --start 3 --no-progress
run video_join_audio video join in/clip_left_sound.avi in/clip_right.avi @/out.avi --to 5 --audio --no-progress
run video_join_filters video join in/clip_left.avi in/clip_right.avi @/out.avi --to 13 --filters in/geometry.flt --no-progress
run video_frames video frames "$S" @/frame-%d.png --no-progress
run video_frames_jpg video frames in/clip_left.avi @/frame-%d.jpg --start 4 --count 2 --no-progress
for dec in ffmpeg system webm; do
  run "video_frames_$dec" video frames "$S" @/frame-%d.png --start 2 --count 3 --decoder "$dec" --no-progress
done
run video_frames_no_pattern video frames "$S" @/frame.png --no-progress

# Every command the tool lists must have been run above, not only its help.
for c in "${listed[@]}"; do
  read -r -a words <<<"$c"
  prefix="$(IFS=_; echo "${words[*]}")_"
  if ! grep -q "^${prefix}" "$manifest" && ! grep -q "^${words[0]} " "$manifest"; then
    echo "compare-cli-outputs: warning: command '$c' is listed by --help but not exercised" >&2
    echo "uncovered_$(IFS=_; echo "${words[*]}") exit=-" >> "$manifest"
  fi
done

cp "$manifest" "$commands" "$outdir/"
mv logs out "$outdir/"
echo "compare-cli-outputs: $count commands, manifest in $outdir/manifest.txt" >&2
