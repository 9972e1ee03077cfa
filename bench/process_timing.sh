# Shared by the whole-process benchmarks (sourced, not run): the build they time, and the timing
# of alternating rounds. The sourcing script sets rounds, perRound, names and commands, and has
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
# commands alternating so that drifts of a loaded machine hit all of them alike; then the peak
# resident memory in kilobytes of a few runs of each ($work/<name>.rss). A command's exit status
# is not looked at: one may end non-zero by design (a read of a chassis with boards off).
time_commands() {
  if command -v hyperfine >/dev/null; then
    echo "timing with hyperfine: $rounds rounds of $perRound runs per command"
    for ((r = 0; r < rounds; r++)); do
      hyperfine -N -i --warmup 2 --runs "$perRound" --style none \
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
        ${commands[$i]} >/dev/null || true
        end=$EPOCHREALTIME
        echo "$(( (${end/./} - ${start/./}) ))" >>"$work/${names[$i]}.times"
      done
    done
  fi
  for i in "${!names[@]}"; do
    for _ in 1 2 3 4 5; do
      /usr/bin/time -f %M -a -o "$work/${names[$i]}.rss" ${commands[$i]} >/dev/null 2>&1 || true
    done
  done
}

median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
peak() { sort -n "$1" | tail -1; }
