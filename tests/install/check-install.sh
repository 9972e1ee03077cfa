#!/usr/bin/env bash
# Installs the build into an empty prefix, checks the layout, and builds a program against it
# with pkg-config alone.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/platprop bin/tarnstat lib/libTARNUtls.so lib/libcontainerkit.so include/tarn/TARNTimer.h \
         include/tarn/TSD.h lib/pkgconfig/TARNUtls.pc lib/pkgconfig/containerkit.pc; do
  [ -e "$prefix/$f" ] || { echo "missing from the installed tree: $f"; exit 1; }
done
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
for pc in TARNUtls containerkit; do
  # shellcheck disable=SC2046
  c++ -std=c++17 -o "$prefix/consumer-$pc" "$source/tests/install/consumer.cpp" \
      $(pkg-config --cflags --libs "$pc")
  "$prefix/consumer-$pc"
done
# platprop asks for platform service permission first: a root whose groups file grants it.
export TARN_ROOT=$prefix/root
mkdir -p "$TARN_ROOT/etc/opt/VLMRTARN"
echo "platsvc:$(id -gn)" >"$TARN_ROOT/etc/opt/VLMRTARN/.tarn_groups"
"$prefix/bin/platprop" -V
"$prefix/bin/tarnstat" -V
