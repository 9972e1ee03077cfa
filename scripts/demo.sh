#!/usr/bin/env bash
# Builds platprop and tarnstat and shows a session of a service engineer on a fresh simulated
# chassis: the display of both properties, a confirmed write, and the display again; then the
# health of the chassis, a processor marked faulty with a reason, its return to service, and
# the history of both changes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
root=$PWD/build/demo-root
rm -rf "$root"
mkdir -p "$root"
export TARN_ROOT=$root
# A fresh chassis; it also maps the platform service role to your own group.
build/dev/tools/platsim/platsim init
PATH=$PWD/build/dev/cmd/platprop:$PWD/build/dev/cmd/tarnstat:$PATH
set -x
platprop
echo yes | platprop platformtype LYNX
platprop
cat "$root/var/opt/VLMRTARN/TARN1.4.1/adm/platform/.fruprops"
tarnstat show
tarnstat -y set SB3/P1 faulty --reason 'uncorrectable ECC errors'
tarnstat show
tarnstat -y set SB3/P1 ok --reason 'processor replaced' --initiator 'Field Engineer'
tarnstat history SB3/P1
