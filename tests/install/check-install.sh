#!/usr/bin/env bash
# Installs the build into an empty prefix, checks the layout, and builds a program against each
# pkg-config file alone.
set -euo pipefail
build=$1
source=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
# The library directory is lib, or Debian's multiarch directory under it.
libdir=$(cd "$prefix" && find lib -name TARNUtls.pc | sed 's|/pkgconfig/TARNUtls.pc$||')
for f in bin/platprop bin/tarnstat $libdir/libTARNUtls.so $libdir/libcontainerkit.so $libdir/libtarnsimplatform.so \
         include/tarn/TARNTimer.h include/tarn/TSD.h include/tarn/genFRUIDCommon.h \
         include/tarn/FRUDataSourceGuard.h $libdir/pkgconfig/TARNUtls.pc $libdir/pkgconfig/containerkit.pc \
         share/man/man1/platprop.1.gz share/man/man1/tarnstat.1.gz share/man/man1/platsim.1.gz \
         share/tarn/prometheus/tarn-alerts.yml share/tarn/tarnstat.schema.json \
         lib/systemd/system/tarnstat-metrics.service \
         lib/systemd/system/tarnstat-metrics.timer sbin/tarnredfishd share/man/man8/tarnredfishd.8.gz \
         lib/systemd/system/tarnredfishd.service etc/pam.d/tarnredfishd; do
  [ -e "$prefix/$f" ] || { echo "missing from the installed tree: $f"; exit 1; }
done
# The installed headers are the API roots' and no others: an internal root (lib/*/include) stays
# in the build tree.
api=$( (cd "$source/include/TARNUtls/tarn" && ls; cd "$source/include/containerkit/tarn" && ls) | sort)
installed=$(cd "$prefix/include/tarn" && ls | sort)
[ "$api" = "$installed" ] || { echo "installed headers differ from the API:"; diff <(echo "$api") <(echo "$installed"); exit 1; }
# The metrics service runs the tarnstat of the prefix it was installed into.
grep -qx "ExecStart=$prefix/bin/tarnstat metrics .*" "$prefix/lib/systemd/system/tarnstat-metrics.service" ||
  { echo "the installed tarnstat-metrics.service does not run $prefix/bin/tarnstat"; exit 1; }
# Only the interfaces a consumer compiles against: no simulator, no control interface of a
# stand-in.
for f in include/tarn-platform/sim include/tarn-platform/lockd/LockTable.h \
         include/tarn-platform/keel/KeelFaults.h include/sim; do
  [ ! -e "$prefix/$f" ] || { echo "installed but private: $f"; exit 1; }
done
# Installed programs find the project's libraries in the library directory and libraries find
# them beside themselves, and nowhere else; in
# the build tree no run path holds an empty entry, which the dynamic linker reads as the current
# directory.
runpath() { readelf -d "$1" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p'; }
for f in "$prefix"/bin/* "$prefix"/sbin/*; do
  rp=$(runpath "$f")
  [ -z "$rp" ] || [ "$rp" = "\$ORIGIN/../$libdir" ] || { echo "installed ${f#"$prefix"/} has run path $rp"; exit 1; }
done
for f in "$prefix/$libdir"/*.so; do
  rp=$(runpath "$f")
  [ -z "$rp" ] || [ "$rp" = '$ORIGIN' ] || { echo "installed ${f#"$prefix"/} has run path $rp"; exit 1; }
done
[ "$(runpath "$prefix/bin/platprop")" = "\$ORIGIN/../$libdir" ] || { echo "installed platprop has no run path"; exit 1; }
for f in "$build"/cmd/platprop/platprop "$build"/cmd/tarnstat/tarnstat "$build"/tools/platsim/platsim \
         "$build"/lib/lib*.so; do
  rp=$(runpath "$f")
  case "$rp" in
    :* | *: | *::*) echo "run path of ${f#"$build"/} has an empty entry: $rp"; exit 1 ;;
  esac
done
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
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
