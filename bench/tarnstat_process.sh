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

. bench/process_timing.sh
bench_build_dir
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

time_commands

base=$(median "$work/platprop.times")
printf '%-9s %12s %13s %8s\n' command median_us vs_platprop peak_kB
for name in "${names[@]}"; do
  m=$(median "$work/$name.times")
  awk -v n="$name" -v m="$m" -v b="$base" -v r="$(peak "$work/$name.rss")" \
    'BEGIN {printf "%-9s %12.1f %13.2f %8d\n", n, m, m / b, r}'
done
