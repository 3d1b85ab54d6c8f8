#!/usr/bin/env bash
# Runs every benchmark binary the build produced, then the benchmark scripts
# that drive the command-line tool against outside tools (bench/video_*.sh,
# bench/batch_*.sh), and ends with one table of the figures they measured
# against their targets (the lines each benchmark prints as
# "summary|job|measured|target"). VISTEREON_THREADS limits the worker threads
# of every benchmark.
set -euo pipefail
build="${1:-build}"
here="$(cd "$(dirname "$0")/.." && pwd)"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
shopt -s nullglob
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" | tee -a "$log"
done
for s in "$here"/bench/video_*.sh "$here"/bench/batch_*.sh; do
  found=1
  "$s" "$build" | tee -a "$log"
done
[ "$found" -eq 1 ] || { echo "no benchmarks built"; exit 0; }
echo
echo "== Summary (this run; ratios are ours / the peer's or the named job's, lower is faster)"
grep '^summary|' "$log" | awk -F'|' '
  BEGIN { printf "%-78s %14s %10s\n", "job", "measured", "target" }
  { printf "%-78s %14s %10s\n", $2, $3, $4 }'
