#!/usr/bin/env python3
"""Sets the Google Benchmark programs of this build beside those of another build.

The machines these run on drift by a third within seconds, so the two builds take turns: each
round runs every program of this build and then of the other (the order turning from round to
round), once with a short minimum time. The median CPU time of each benchmark over the rounds,
and this build's median over the other's, are printed; a ratio above 1 is slower here.

  compare_benchmarks.py THIS_BUILD OTHER_BUILD [ROUNDS] [PROGRAM ...]

A build is a build tree of the bench preset (its bench/ folder holds the programs). Without
PROGRAM names, every program both builds have is run; a benchmark only one of them has is left out.
"""
import json
import os
import statistics
import subprocess
import sys

PROGRAMS = ["TARNComponentBench", "BlacklistBench", "DomainParoliBench", "ComponentHealthStatusBench",
            "HealthStatusChassisBench", "ContainerBench", "keel_bench"]


def run(program):
    out = subprocess.run([program, "--benchmark_format=json", "--benchmark_min_time=0.05"],
                         check=True, capture_output=True, text=True).stdout
    return {b["name"]: b["cpu_time"] for b in json.loads(out)["benchmarks"]
            if b.get("run_type", "iteration") == "iteration"}


def main():
    this, other = sys.argv[1], sys.argv[2]
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    wanted = sys.argv[4:] or PROGRAMS
    builds = [this, other]
    programs = [p for p in wanted
                if all(os.access(os.path.join(b, "bench", p), os.X_OK) for b in builds)]
    times = [{}, {}]
    for r in range(rounds):
        for k in (0, 1) if r % 2 == 0 else (1, 0):
            for p in programs:
                for name, t in run(os.path.join(builds[k], "bench", p)).items():
                    times[k].setdefault((p, name), []).append(t)
    print(f"{'benchmark':60} {'this':>12} {'other':>12} {'ratio':>6}")
    for key in sorted(set(times[0]) & set(times[1])):
        a, b = statistics.median(times[0][key]), statistics.median(times[1][key])
        print(f"{key[0] + ' ' + key[1]:60.60} {a:12.1f} {b:12.1f} {a / b:6.2f}")


if __name__ == "__main__":
    main()
