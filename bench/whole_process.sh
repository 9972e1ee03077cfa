#!/usr/bin/env bash
# Whole-process cost of platprop on one fresh simulated chassis, against a trivial program that
# links the same libraries and prints a line, and against the floor of the platform (the locale,
# catalogue, user and group look-ups and file reads platprop cannot do without, nothing else):
#   floor    bench/platform_floor (and floor-w, with the writes a property write cannot do without;
#            floor-ww, with what a whole and durable write adds: a flushed journal, a flushed log line)
#   display  platprop showing both properties
#   write    platprop -q -y writing one property (a durable SEEPROM write and an action log line)
# The commands take turns run by run, so that drifts of a loaded machine hit all of them alike;
# medians of all runs, their ratios to the trivial program, and the median of the runs' peak
# resident memory.
#
# Each command is also set against its floor (display against floor, write against floor-w), in
# time and in memory. With BASE_DIR naming the build tree of another revision, its platprop's
# display and write run in the same rounds on the same chassis, and the last lines tell how much
# faster this build's are.
#
#   bench/whole_process.sh [rounds]     (BUILD_DIR=... to use an existing build tree)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-20}
perRound=10  # runs of each command per round

. bench/process_timing.sh
bench_build_dir
platprop=$BUILD_DIR/cmd/platprop/platprop
platsim=$BUILD_DIR/tools/platsim/platsim
trivial=$BUILD_DIR/bench/trivial_program
floor=$BUILD_DIR/bench/platform_floor

# The locale decides which catalogue files every command opens: one setting for all of them.
export LANG=${LANG:-C.UTF-8}
unset LC_ALL
echo "LANG=$LANG"

# The yardsticks are fair only if they load what platprop loads.
loaded() { LD_TRACE_LOADED_OBJECTS=1 "$1" | awk '{print $1}' | sort; }
for yardstick in "$trivial" "$floor"; do
  if [ "$(loaded "$yardstick")" != "$(loaded "$platprop")" ]; then
    echo "${yardstick##*/} does not load the libraries platprop loads" >&2
    diff <(loaded "$yardstick") <(loaded "$platprop") >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TARN_ROOT=$work/root
mkdir -p "$TARN_ROOT"
"$platsim" init >/dev/null  # also grants the platform service role to your own group
# Both properties hold values, so the display reads both records; the writes store the same
# value again, which is an allowed change and keeps the image the same size.
"$platprop" -q -y platformtype LYNX
"$platprop" -q -y carrierplate_1200mhz_capable yes

names=(trivial floor display floor-w floor-ww write)
commands=("$trivial" "$floor" "$platprop" "$floor write $work/scratch.img"
  "$floor whole-write $work/scratch-whole.img" "$platprop -q -y platformtype LYNX")
declare -A floorOf=([display]=floor [write]=floor-w [base-display]=floor [base-write]=floor-w)
if [ -n "${BASE_DIR:-}" ]; then
  # On the same chassis, which the other revision must read as this one does.
  basePlatprop=$BASE_DIR/cmd/platprop/platprop
  if [ "$("$basePlatprop")" != "$("$platprop")" ]; then
    echo "the base revision's platprop shows this chassis otherwise" >&2
    exit 1
  fi
  names+=(base-display base-write)
  commands+=("$basePlatprop" "$basePlatprop -q -y platformtype LYNX")
fi

time_commands

base=$(median "$work/trivial.times")
printf '%-12s %10s %8s %8s %8s %8s\n' command median_us ratio vs_floor peak_kB vs_floor
for name in "${names[@]}"; do
  m=$(median "$work/$name.times")
  rss=$(median "$work/$name.rss")
  floorName=${floorOf[$name]:-$name}
  awk -v n="$name" -v m="$m" -v b="$base" -v f="$(median "$work/$floorName.times")" \
    -v r="$rss" -v fr="$(median "$work/$floorName.rss")" \
    'BEGIN {printf "%-12s %10.1f %8.2f %8.2f %8d %8.2f\n", n, m, m / b, m / f, r, r / fr}'
done
# The write against the floor of a whole and durable write, which is this build's true floor.
awk -v m="$(median "$work/write.times")" -v f="$(median "$work/floor-ww.times")" \
  -v r="$(median "$work/write.rss")" -v fr="$(median "$work/floor-ww.rss")" \
  'BEGIN {printf "write against floor-ww: %.2f in time, %.2f in memory\n", m / f, r / fr}'
if [ -n "${BASE_DIR:-}" ]; then
  awk -v f="$(median "$work/floor-ww.times")" -v b="$(median "$work/base-write.times")" \
    'BEGIN {printf "floor-ww is %.1f%% faster than the base revision'"'"'s write\n", 100 * (1 - f / b)}'
  for name in display write; do
    awk -v n="$name" -v m="$(median "$work/$name.times")" -v b="$(median "$work/base-$name.times")" \
      'BEGIN {printf "%s is %.1f%% faster than the base revision'"'"'s\n", n, 100 * (1 - m / b)}'
  done
fi
