#!/usr/bin/env python3
"""Times the benchmarks of two builds against each other.

Usage: bench/compare_builds.py OLD_BUILD NEW_BUILD [ROUNDS] [PROGRAM ...]

Every benchmark of every bench_* binary present in both builds runs in
alternating rounds (old, new, old, new, ...), so that a busy machine slows
both alike; the table gives the median time of each and their ratio
(new / old, below 1 is faster). PROGRAM names limit the run to those
bench_* programs.
"""
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile


def run(binary, name):
    # The JSON goes to a file: some programs show their own report on stdout.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(
            [binary, f"--benchmark_filter=^{re.escape(name)}$", "--benchmark_min_time=0.3",
             f"--benchmark_out={out.name}", "--benchmark_out_format=json"],
            capture_output=True, text=True, check=False)
        try:
            data = json.load(out)
        except json.JSONDecodeError:
            return None
    times = [b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
             for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]
    return times[0] if times else None


def names(binary):
    out = subprocess.run([binary, "--benchmark_list_tests"], capture_output=True, text=True, check=False)
    # The names, up to the first blank line (what follows is a program's own table).
    listed = []
    for line in out.stdout.splitlines():
        if not line.strip():
            break
        listed.append(line.strip())
    return listed


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    old_build, new_build = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    only = set(sys.argv[4:])
    print(f"{'benchmark':60} {'old ms':>10} {'new ms':>10} {'new/old':>8}")
    ratios = []
    for entry in sorted(os.listdir(os.path.join(new_build, "bench"))):
        old_bin = os.path.join(old_build, "bench", entry)
        new_bin = os.path.join(new_build, "bench", entry)
        if not entry.startswith("bench_") or not os.access(old_bin, os.X_OK) or (only and entry not in only):
            continue
        for name in names(new_bin):
            if name not in names(old_bin):
                continue
            old_t, new_t = [], []
            for _ in range(rounds):
                for times, binary in ((old_t, old_bin), (new_t, new_bin)):
                    t = run(binary, name)
                    if t is not None:
                        times.append(t)
            if not old_t or not new_t:
                continue
            o, n = statistics.median(old_t), statistics.median(new_t)
            ratios.append(n / o)
            print(f"{entry + ':' + name:60.60} {o * 1e3:10.3f} {n * 1e3:10.3f} {n / o:8.2f}", flush=True)
    if ratios:
        print(f"geometric mean of new/old over {len(ratios)} benchmarks: "
              f"{statistics.geometric_mean(ratios):.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
