#!/usr/bin/env bash
# Whole-process cost of tarnstat on a full simulated chassis (every position populated, every
# component OK):
#   show       tarnstat show: the whole chassis read
#   show_sb3   tarnstat show SB3: one board's status
#   platprop   platprop showing both centerplane properties, the yardstick for show_sb3
# The commands run in alternating rounds so that drifts of a loaded machine hit all of them
# alike; medians of all runs, the ratio of show_sb3 to platprop, and peak resident memory.
#
#   bench/tarnstat_process.sh [rounds]     (BUILD_DIR=... to use an existing build tree)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
perRound=10

if [ -z "${BUILD_DIR:-}" ]; then
  BUILD_DIR=build/bench
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j6 >/dev/null
fi
tarnstat=$BUILD_DIR/cmd/tarnstat/tarnstat
platprop=$BUILD_DIR/cmd/platprop/platprop
platsim=$BUILD_DIR/tools/platsim/platsim

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TARN_ROOT=$work/root
mkdir -p "$TARN_ROOT"
"$platsim" init --full >/dev/null
"$platprop" -q -y platformtype LYNX
"$platprop" -q -y carrierplate_1200mhz_capable yes
echo "components on the chassis: $("$tarnstat" show --all --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["components"]))')"

names=(show show_sb3 platprop)
commands=("$tarnstat show" "$tarnstat show SB3" "$platprop")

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

for i in "${!names[@]}"; do
  for _ in 1 2 3; do
    /usr/bin/time -f %M -a -o "$work/${names[$i]}.rss" ${commands[$i]} >/dev/null
  done
done

median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
peak() { sort -n "$1" | tail -1; }

base=$(median "$work/platprop.times")
printf '%-9s %12s %13s %8s\n' command median_us vs_platprop peak_kB
for name in "${names[@]}"; do
  m=$(median "$work/$name.times")
  awk -v n="$name" -v m="$m" -v b="$base" -v r="$(peak "$work/$name.rss")" \
    'BEGIN {printf "%-9s %12.1f %13.2f %8d\n", n, m, m / b, r}'
done
