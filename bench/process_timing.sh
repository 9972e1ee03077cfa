# Shared by the whole-process benchmarks (sourced, not run): the build they time, and the timing
# of commands that take turns. The sourcing script sets rounds, perRound, names and commands, and has
# a temporary directory in $work.

# The bench build, unless BUILD_DIR names an existing build tree.
bench_build_dir() {
  if [ -z "${BUILD_DIR:-}" ]; then
    BUILD_DIR=build/bench
    cmake --preset bench >/dev/null
    cmake --build --preset bench -j6 >/dev/null
  fi
}

# Wall time of every run in microseconds, one file per command ($work/<name>.times), the
# commands taking turns run by run (bench/interleave.py): these machines drift too fast for
# blocks of runs to compare. Then the peak resident memory in kilobytes of 21 runs of each
# ($work/<name>.rss). A command's exit status is not looked at: one may end non-zero by design
# (a read of a chassis with boards off).
time_commands() {
  echo "timing run by run in turn: $((rounds * perRound)) runs per command"
  local pairs=()
  for i in "${!names[@]}"; do pairs+=("${names[$i]}" "${commands[$i]}"); done
  python3 "$(dirname "${BASH_SOURCE[0]}")/interleave.py" "$work" "$((rounds * perRound))" 3 "${pairs[@]}"
  # A run's peak memory depends on where its libraries land: the kernel maps a file's pages in
  # windows of 64 kB aligned on the address, so the same code spans one window more or less from
  # run to run. The median of many runs is stable.
  for _ in $(seq 21); do
    for i in "${!names[@]}"; do
      /usr/bin/time -f %M -a -o "$work/${names[$i]}.rss" ${commands[$i]} >/dev/null 2>&1 || true
    done
  done
}

median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
peak() { sort -n "$1" | tail -1; }
