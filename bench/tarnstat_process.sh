#!/usr/bin/env bash
# Whole-process cost of tarnstat on a full simulated chassis (every position populated, every
# component OK), and on the same chassis in service (SB5 and SB6 powered off, the SEEPROMs of
# SB7 not ready):
#   show          tarnstat show: the whole chassis read
#   show_sb3      tarnstat show SB3: one board's status and the roll-up over what it carries
#   platprop      platprop showing both centerplane properties, the yardstick for show_sb3
#   show_all      tarnstat show --all
#   show_all_off  tarnstat show --all in service, against show_all
#   metrics       tarnstat metrics
#   metrics_off   tarnstat metrics in service, against metrics
#   timeline      tarnstat history --all: every FRU's history read once, with changes on boards,
#                 processors, DIMMs and logical DIMMs, against show_all
#   inventory     tarnstat inventory: every FRU's manufacturing record, against show_all
# The commands take turns run by run, so that drifts of a loaded machine hit all of them alike;
# medians of all runs, the ratio of show_sb3 to platprop, and peak resident memory.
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
for location in SB0 SB3/P1 SB5/P2/B1/D3 SB7/P0/B0/D0/L1 EX4 CP1 FT3 PS2 IO6/P1/I0 SB17/P3/E1; do
  for status in suspect ok; do "$tarnstat" -q -y set "$location" "$status" --reason bench; done
done
echo "components on the chassis: $("$tarnstat" show --all --json | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["components"]))')"

service=$work/service
mkdir -p "$service"
"$platsim" --root "$service" init --full >/dev/null
for change in "power SB5 off" "power SB6 off" "ready SB7 no"; do
  "$platsim" --root "$service" $change
done
echo "in service, components that cannot be read: $(TARN_ROOT=$service "$tarnstat" show --json | python3 -c 'import json,sys; print(json.load(sys.stdin)["unreadable"])')"

names=(show show_sb3 platprop show_all show_all_off metrics metrics_off timeline inventory)
commands=("$tarnstat show" "$tarnstat show SB3" "$platprop" "$tarnstat show --all"
  "env TARN_ROOT=$service $tarnstat show --all" "$tarnstat metrics"
  "env TARN_ROOT=$service $tarnstat metrics" "$tarnstat history --all" "$tarnstat inventory")

time_commands

# The figure each command is held against.
declare -A yardstick=([show]=platprop [show_sb3]=platprop [platprop]=platprop
  [show_all]=platprop [show_all_off]=show_all [metrics]=platprop [metrics_off]=metrics
  [timeline]=show_all [inventory]=show_all)
printf '%-13s %12s %-9s %6s %8s\n' command median_us against ratio peak_kB
for name in "${names[@]}"; do
  m=$(median "$work/$name.times")
  b=$(median "$work/${yardstick[$name]}.times")
  awk -v n="$name" -v m="$m" -v a="${yardstick[$name]}" -v b="$b" -v r="$(peak "$work/$name.rss")" \
    'BEGIN {printf "%-13s %12.1f %-9s %6.2f %8d\n", n, m, a, m / b, r}'
done
