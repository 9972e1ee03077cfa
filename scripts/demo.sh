#!/usr/bin/env bash
# Builds platprop and runs it on a fresh root in the build tree.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev
root=$PWD/build/demo-root
rm -rf "$root"
mkdir -p "$root/etc/opt/VLMRTARN" "$root/var/opt/VLMRTARN/adm"
echo "platsvc:$(id -gn)" > "$root/etc/opt/VLMRTARN/.tarn_groups"
export TARN_ROOT=$root
set -x
build/dev/cmd/platprop/platprop -h
build/dev/cmd/platprop/platprop -V
