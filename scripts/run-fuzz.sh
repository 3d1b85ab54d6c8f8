#!/usr/bin/env bash
# Runs each libFuzzer target for a fixed time from fresh seeds plus the corpus
# it has grown so far, and prints one line per target: seconds run, executions,
# executions per second, corpus size, and whether it crashed.
#
#   scripts/run-fuzz.sh <fuzz build folder> <seconds> [target ...]
#
# FUZZ_PARALLEL=2 runs two targets at a time (each fuzzer is single-threaded).
# Crash inputs land in <build>/artifacts/<target>/; rerun one with
#   <build>/fuzzers/<target> <crash file>
set -uo pipefail
build="${1:-build-fuzz}"
seconds="${2:-60}"
shift 2 2>/dev/null || true
parallel="${FUZZ_PARALLEL:-1}"
bin="$build/fuzzers"

if [ "$#" -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in "$bin"/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f")"); done
fi
if [ "${#targets[@]}" -eq 0 ]; then
  echo "run-fuzz: no fuzz targets in $bin" >&2
  exit 1
fi

# A header may declare any size. Allocations above 1 GiB fail (NULL) instead of
# ending the run, so the readers' handling of a failed allocation is what gets
# tested; what is actually touched is bounded by -rss_limit_mb.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}allocator_may_return_null=1:max_allocation_size_mb=1024"

rm -rf "$build/seeds"
"$bin/make_seeds" "$build/seeds" || exit 1
mkdir -p "$build/logs"

run_one() {
  local t="$1" corpus="$build/corpus/$1" art="$build/artifacts/$1/" log="$build/logs/$1.log"
  mkdir -p "$corpus" "$art" "$build/seeds/$t"
  local start end rc
  start=$(date +%s)
  # One input at a time per process; inputs above 64 KiB add nothing for
  # these small headers but slow every execution.
  "$bin/$t" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 -rss_limit_mb=2560 -malloc_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$art" "$corpus" "$build/seeds/$t" >"$log" 2>&1
  rc=$?
  end=$(date +%s)
  local execs rate files bytes verdict
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  files=$(find "$corpus" -type f | wc -l)
  bytes=$(du -sb "$corpus" | cut -f1)
  verdict=ok
  [ "$rc" -eq 0 ] || verdict="CRASH (exit $rc, see $log and $art)"
  printf '%-20s %6ss run  %10s execs  %7s exec/s  corpus %5s files %8s bytes  %s\n' \
    "$t" "$((end - start))" "${execs:-?}" "${rate:-?}" "$files" "$bytes" "$verdict" | tee -a "$build/fuzz-summary.txt"
  [ "$rc" -eq 0 ]
}

echo "== $(date -u +%FT%TZ) ${seconds}s per target" >>"$build/fuzz-summary.txt"
failed=0
if [ "$parallel" -le 1 ]; then
  for t in "${targets[@]}"; do run_one "$t" || failed=1; done
else

  for t in "${targets[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do wait -n || failed=1; done
    run_one "$t" &
  done
  while [ "$(jobs -rp | wc -l)" -gt 0 ]; do wait -n || failed=1; done
fi
exit "$failed"
