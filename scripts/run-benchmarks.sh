#!/usr/bin/env bash
# Runs every benchmark binary the build produced, then the benchmark scripts
# that drive the command-line tool against outside tools (bench/video_*.sh,
# bench/batch_*.sh).
set -euo pipefail
build="${1:-build}"
here="$(cd "$(dirname "$0")/.." && pwd)"
shopt -s nullglob
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
for s in "$here"/bench/video_*.sh "$here"/bench/batch_*.sh; do
  found=1
  "$s" "$build"
done
[ "$found" -eq 1 ] || echo "no benchmarks built"
