#!/usr/bin/env bash
# Whole-process cost of platprop on one fresh simulated chassis, against a trivial program that
# links the same libraries and prints a line, and against the floor of the platform (the locale,
# catalogue, user and group look-ups and file reads platprop cannot do without, nothing else):
#   floor    bench/platform_floor (and floor-w, with the writes a property write cannot do without)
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

. bench/process_timing.sh
bench_build_dir
platprop=$BUILD_DIR/cmd/platprop/platprop
platsim=$BUILD_DIR/tools/platsim/platsim
trivial=$BUILD_DIR/bench/trivial_program
floor=$BUILD_DIR/bench/platform_floor

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TARN_ROOT=$work/root
mkdir -p "$TARN_ROOT"
"$platsim" init >/dev/null  # also grants the platform service role to your own group
# Both properties hold values, so the display reads both records; the writes store the same
# value again, which is an allowed change and keeps the image the same size.
"$platprop" -q -y platformtype LYNX
"$platprop" -q -y carrierplate_1200mhz_capable yes

names=(trivial floor display floor-w write)
commands=("$trivial" "$floor" "$platprop" "$floor write $work/scratch.img"
  "$platprop -q -y platformtype LYNX")

time_commands

base=$(median "$work/trivial.times")
baseRss=$(peak "$work/trivial.rss")
printf '%-8s %12s %8s %12s %8s\n' command median_us ratio peak_kB ratio
for name in "${names[@]}"; do
  m=$(median "$work/$name.times")
  rss=$(peak "$work/$name.rss")
  awk -v n="$name" -v m="$m" -v b="$base" -v r="$rss" -v br="$baseRss" \
    'BEGIN {printf "%-8s %12.1f %8.2f %12d %8.2f\n", n, m, m / b, r, r / br}'
done
