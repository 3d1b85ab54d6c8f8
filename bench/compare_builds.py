#!/usr/bin/env python3
"""Times the benchmarks of two builds against each other.

Usage: bench/compare_builds.py OLD_BUILD NEW_BUILD [ROUNDS]

Every benchmark of every bench_* binary present in both builds runs in
alternating rounds (old, new, old, new, ...), so that a busy machine slows
both alike; the table gives the median time of each and their ratio
(new / old, below 1 is faster).
"""
import json
import os
import statistics
import subprocess
import sys


def run(binary, name):
    out = subprocess.run(
        [binary, f"--benchmark_filter=^{name}$", "--benchmark_format=json", "--benchmark_min_time=0.3"],
        capture_output=True, text=True, check=False)
    try:
        data = json.loads(out.stdout)
    except json.JSONDecodeError:
        return None
    times = [b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
             for b in data.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]
    return times[0] if times else None


def names(binary):
    out = subprocess.run([binary, "--benchmark_list_tests"], capture_output=True, text=True, check=False)
    return [line.strip() for line in out.stdout.splitlines() if line.strip()]


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    old_build, new_build = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 3
    print(f"{'benchmark':60} {'old ms':>10} {'new ms':>10} {'new/old':>8}")
    ratios = []
    for entry in sorted(os.listdir(os.path.join(new_build, "bench"))):
        old_bin = os.path.join(old_build, "bench", entry)
        new_bin = os.path.join(new_build, "bench", entry)
        if not entry.startswith("bench_") or not os.access(old_bin, os.X_OK):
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
