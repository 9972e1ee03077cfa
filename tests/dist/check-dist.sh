#!/usr/bin/env bash
# What an operator turns on beside the programs. "rules": the alerting rules load and raise what
# they should over the series of tarn-alerts-tests.yml. "units": the build tree's service and
# timer load as systemd would load them, and the service writes the file the rules watch.
set -euo pipefail
source=$1
build=$2
part=$3
# A missing tool skips the test, except in CI, which installs it.
require() {
  command -v "$1" >/dev/null && return
  echo "$1 is missing (scripts/install-deps.sh installs it)"
  [ -z "${CI:-}" ] || exit 1
  exit 77
}
case $part in
  rules)
    require promtool
    promtool check rules "$source/dist/prometheus/tarn-alerts.yml"
    promtool test rules "$source/tests/dist/tarn-alerts-tests.yml"
    ;;
  units)
    require systemd-analyze
    units=$build/dist/systemd
    # The units' Documentation= is checked against the man page of the source tree.
    man=$(mktemp -d)
    trap 'rm -rf "$man"' EXIT
    mkdir "$man/man1" "$man/man8"
    ln -s "$source/man/tarnstat.1" "$man/man1/tarnstat.1"
    ln -s "$source/man/tarnredfishd.8" "$man/man8/tarnredfishd.8"
    # verify only warns of a key it does not know, and still succeeds: any word from it fails.
    out=$(MANPATH=$man systemd-analyze verify "$units/tarnstat-metrics.timer" \
          "$units/tarnstat-metrics.service" "$units/tarnredfishd.service" 2>&1) ||
      { echo "$out"; exit 1; }
    [ -z "$out" ] || { echo "$out"; exit 1; }
    # The file the service writes is the one the rules are tested on and the man page names.
    file=$(sed -n 's/^ExecStart=.* --output \([^ ]*\)$/\1/p' "$units/tarnstat-metrics.service")
    [ -n "$file" ] || { echo "the service names no --output file"; exit 1; }
    grep -qF "file=\"$file\"" "$source/tests/dist/tarn-alerts-tests.yml" ||
      { echo "the rules are not tested on $file"; exit 1; }
    sed 's/\\-/-/g' "$source/man/tarnstat.1" | grep -qF "$file" ||
      { echo "the man page does not name $file"; exit 1; }
    ;;
  *)
    echo "usage: $0 SOURCE BUILD rules|units" >&2
    exit 2
    ;;
esac
