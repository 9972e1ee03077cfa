#!/usr/bin/env bash
# tarnredfishd under load on a full simulated chassis with a faulty processor, a powered-off
# board and a history: the median time of a crawl of every resource (each crawl reading the
# chassis anew) against the median of tarnstat show --all --json in the same run, one board's
# GET by CLIENTS clients at once for SECONDS (p50, p99, requests a second), and the daemon's
# peak resident memory. Needs root: a throwaway account for PAM is made and removed.
#
#   bench/tarnredfishd_load.sh [rounds] [clients] [seconds]   (BUILD_DIR=... for a build tree)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
clients=${2:-20}
seconds=${3:-10}

. bench/process_timing.sh
bench_build_dir
daemon=$BUILD_DIR/cmd/tarnredfishd/tarnredfishd
tarnstat=$BUILD_DIR/cmd/tarnstat/tarnstat
platsim=$BUILD_DIR/tools/platsim/platsim

work=$(mktemp -d)
user=rfb$$
cleanup() {
  [ -z "${pid:-}" ] || { kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; }
  userdel "$user" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export TARN_ROOT=$work/root
mkdir -p "$TARN_ROOT" "$work/pam.d"
"$platsim" init --full >/dev/null
"$tarnstat" -q -y set SB3/P1 faulty --reason "uncorrectable cache error"
"$tarnstat" -q -y set EX1 suspect --reason "address parity"
"$platsim" power SB5 off
printf 'auth required pam_unix.so\naccount required pam_unix.so\n' >"$work/pam.d/tarnredfishd"
password=$(head -c 12 /dev/urandom | base64 | tr -d '/+=')
useradd -M -s /usr/sbin/nologin "$user"
chpasswd <<<"$user:$password"

"$daemon" --listen 127.0.0.1:0 --pam-dir "$work/pam.d" >"$work/daemon.out" 2>&1 &
pid=$!
for _ in $(seq 50); do grep -q listening "$work/daemon.out" && break; sleep 0.1; done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/daemon.out")

# tarnstat's whole reading of the same chassis, the yardstick of the crawl.
for ((r = 0; r < rounds; r++)); do
  start=$(date +%s%N)
  "$tarnstat" show --all --json >/dev/null 2>&1 || true
  echo $((($(date +%s%N) - start) / 1000)) >>"$work/tarnstat.times"
done
/usr/bin/python3 bench/redfish_load.py "$port" "$user" "$password" "$clients" "$seconds" "$rounds" \
  | tee "$work/load.out"
peak=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status")
tarnstat_us=$(median "$work/tarnstat.times")
crawl_s=$(awk '$1 == "crawl_median_s" {print $2}' "$work/load.out")
awk -v t="$tarnstat_us" -v c="$crawl_s" -v p="$peak" 'BEGIN {
  printf "tarnstat_show_all_json_median_s %.4f\n", t / 1e6
  printf "crawl_over_tarnstat %.2f\n", c / (t / 1e6)
  printf "daemon_peak_rss_kB %d\n", p }'
