#!/usr/bin/env bash
# Runs every benchmark binary the build produced.
set -euo pipefail
build="${1:-build}"
shopt -s nullglob
found=0
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b"
done
[ "$found" -eq 1 ] || echo "no benchmarks built"
