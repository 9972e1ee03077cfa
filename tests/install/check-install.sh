#!/usr/bin/env bash
# Installs the build into an empty prefix, checks the layout, and builds a program against each
# pkg-config file alone.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/platprop bin/tarnstat lib/libTARNUtls.so lib/libcontainerkit.so lib/libtarnbase.so \
         include/tarn/TARNTimer.h include/tarn/TSD.h include/tarn/genFRUIDCommon.h \
         include/tarn/UniqueFd.h lib/pkgconfig/TARNUtls.pc lib/pkgconfig/containerkit.pc; do
  [ -e "$prefix/$f" ] || { echo "missing from the installed tree: $f"; exit 1; }
done
# Only the interfaces a consumer compiles against: no simulator, no control interface of a
# stand-in.
for f in include/tarn-platform/sim include/tarn-platform/lockd/LockTable.h \
         include/tarn-platform/keel/KeelFaults.h include/sim; do
  [ ! -e "$prefix/$f" ] || { echo "installed but private: $f"; exit 1; }
done
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
# Every installed header compiles with what pkg-config gives, so none reaches a header that was
# left out.
# shellcheck disable=SC2046
for header in "$prefix"/include/tarn/*.h "$prefix"/include/tarn-platform/*/*.h; do
  c++ -std=c++17 -x c++ -fsyntax-only $(pkg-config --cflags containerkit) "$header" ||
    { echo "installed header does not compile: ${header#"$prefix"/}"; exit 1; }
done
for pc in TARNUtls containerkit; do
  # shellcheck disable=SC2046
  c++ -std=c++17 -o "$prefix/consumer-$pc" "$source/tests/install/consumer-$pc.cpp" \
      $(pkg-config --cflags --libs "$pc")
  "$prefix/consumer-$pc"
done
# platprop asks for platform service permission first: a root whose groups file grants it.
export TARN_ROOT=$prefix/root
mkdir -p "$TARN_ROOT/etc/opt/VLMRTARN"
echo "platsvc:$(id -gn)" >"$TARN_ROOT/etc/opt/VLMRTARN/.tarn_groups"
"$prefix/bin/platprop" -V
"$prefix/bin/tarnstat" -V
