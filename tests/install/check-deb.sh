#!/usr/bin/env bash
# Makes the Debian package, unpacks it into an empty directory, checks what it holds, and builds
# and runs a program against the unpacked tree with pkg-config alone.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >/dev/null
deb=$(echo "$work"/package/tarn_*.deb)
# Read whole before matching: grep -q would stop reading early and break dpkg-deb's pipe.
info=$(dpkg-deb --info "$deb")
grep -q '^ Package: tarn$' <<<"$info"
dpkg -x "$deb" "$work/tree"
usr=$work/tree/usr
for f in bin/platprop bin/platsim bin/tarnstat lib/libTARNUtls.so lib/libcontainerkit.so \
         include/tarn/TARNTimer.h include/tarn/genFRUIDCommon.h \
         include/tarn/ComponentHealthStatus.h include/tarn/BlacklistUtls.h \
         lib/pkgconfig/TARNUtls.pc lib/pkgconfig/containerkit.pc share/man/man1/platprop.1 \
         share/man/man1/platsim.1 share/man/man1/tarnstat.1 share/tarn/prometheus/tarn-alerts.yml \
         lib/systemd/system/tarnstat-metrics.service lib/systemd/system/tarnstat-metrics.timer \
         sbin/tarnredfishd share/man/man8/tarnredfishd.8 lib/systemd/system/tarnredfishd.service \
         ../etc/pam.d/tarnredfishd; do
  [ -e "$usr/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
grep -qx 'ExecStart=/usr/bin/tarnstat metrics .*' "$usr/lib/systemd/system/tarnstat-metrics.service" ||
  { echo "the packaged tarnstat-metrics.service does not run /usr/bin/tarnstat"; exit 1; }
grep -qx 'ExecStart=/usr/sbin/tarnredfishd' "$usr/lib/systemd/system/tarnredfishd.service" ||
  { echo "the packaged tarnredfishd.service does not run /usr/sbin/tarnredfishd"; exit 1; }
# Every shared library carries its soname, with the links a Debian user expects.
for lib in TARNUtls containerkit; do
  soname=$(objdump -p "$usr/lib/lib$lib.so" | awk '$1 == "SONAME" {print $2}')
  [ "$soname" = "lib$lib.so.1" ] || { echo "lib$lib.so has soname '$soname'"; exit 1; }
  [ -L "$usr/lib/lib$lib.so.1" ] || { echo "lib$lib.so.1 is not a link"; exit 1; }
done
export PKG_CONFIG_PATH=$usr/lib/pkgconfig
for pc in TARNUtls containerkit; do
  # shellcheck disable=SC2046
  c++ -std=c++17 -o "$work/consumer-$pc" "$source/tests/install/consumer-$pc.cpp" \
      $(pkg-config --cflags --libs "$pc")
  "$work/consumer-$pc"
done
# The packaged programs run from the unpacked tree: a fresh chassis has nothing wrong.
export TARN_ROOT=$work/root
mkdir -p "$TARN_ROOT"
"$usr/bin/platsim" init >/dev/null
[ "$("$usr/bin/tarnstat" show)" = "0 components not OK" ] || { echo "packaged tarnstat show failed"; exit 1; }
