#!/usr/bin/env bash
# Whole-process cost of platprop on one fresh simulated chassis, against a trivial program that
# links the same libraries and prints a line:
#   display  platprop showing both properties
#   write    platprop -q -y writing one property (a durable SEEPROM write and an action log line)
# The three commands run in alternating rounds so that drifts of a loaded machine hit all of
# them alike; medians of all runs, their ratios to the trivial program, and peak resident memory.
#
#   bench/whole_process.sh [rounds]     (BUILD_DIR=... to use an existing build tree)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
perRound=10

if [ -z "${BUILD_DIR:-}" ]; then
  BUILD_DIR=build/bench
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j6 >/dev/null
fi
platprop=$BUILD_DIR/cmd/platprop/platprop
platsim=$BUILD_DIR/tools/platsim/platsim
trivial=$BUILD_DIR/bench/trivial_program

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TARN_ROOT=$work/root
mkdir -p "$TARN_ROOT"
"$platsim" init >/dev/null  # also grants the platform service role to your own group
# Both properties hold values, so the display reads both records; the writes store the same
# value again, which is an allowed change and keeps the image the same size.
"$platprop" -q -y platformtype LYNX
"$platprop" -q -y carrierplate_1200mhz_capable yes

names=(trivial display write)
commands=("$trivial" "$platprop" "$platprop -q -y platformtype LYNX")

# Wall time of every run, in microseconds, one file per command.
if command -v hyperfine >/dev/null; then
  echo "timing with hyperfine: $rounds rounds of $perRound runs per command"
  for ((r = 0; r < rounds; r++)); do
    hyperfine -N --warmup 2 --runs "$perRound" --style none \
      --export-json "$work/round.json" "${commands[@]}" >/dev/null 2>&1
    python3 - "$work" "${names[@]}" <<'PY'
import json, sys
work, names = sys.argv[1], sys.argv[2:]
results = json.load(open(work + "/round.json"))["results"]
for name, result in zip(names, results):
    with open(f"{work}/{name}.times", "a") as out:
        out.writelines(f"{t * 1e6:.1f}\n" for t in result["times"])
PY
  done
else
  echo "timing with a shell loop: $((rounds * perRound)) alternating runs per command"
  for ((r = 0; r < rounds * perRound; r++)); do
    for i in "${!names[@]}"; do
      start=$EPOCHREALTIME
      ${commands[$i]} >/dev/null
      end=$EPOCHREALTIME
      echo "$(( (${end/./} - ${start/./}) ))" >>"$work/${names[$i]}.times"
    done
  done
fi

# Peak resident memory (kilobytes) of a few runs of each, the largest counted.
for i in "${!names[@]}"; do
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f %M -a -o "$work/${names[$i]}.rss" ${commands[$i]} >/dev/null
  done
done

median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
peak() { sort -n "$1" | tail -1; }

base=$(median "$work/trivial.times")
baseRss=$(peak "$work/trivial.rss")
printf '%-8s %12s %8s %12s %8s\n' command median_us ratio peak_kB ratio
for name in "${names[@]}"; do
  m=$(median "$work/$name.times")
  rss=$(peak "$work/$name.rss")
  awk -v n="$name" -v m="$m" -v b="$base" -v r="$rss" -v br="$baseRss" \
    'BEGIN {printf "%-8s %12.1f %8.2f %12d %8.2f\n", n, m, m / b, r, r / br}'
done
