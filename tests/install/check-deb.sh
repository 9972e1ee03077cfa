#!/usr/bin/env bash
# Makes the Debian packages and checks them as Debian would: lintian finds nothing to warn of,
# every installed file is in exactly one package, each library's package is named after its
# soname, and each package with the packages it depends on is enough to run what it holds.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
log=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" 2>&1) || { echo "$log"; fail "cpack failed"; }
cd "$work/package"

# Everything at warning or above fails; lintian's remarks at the level of information do not.
if ! report=$(lintian --no-cfg --fail-on error,warning ./*.deb ./*.ddeb 2>&1); then
  echo "$report"
  fail "lintian finds fault with the packages"
fi
grep -E '^[EW]: ' <<<"$report" && fail "lintian warns of the packages"

declare -A version
for deb in ./*.deb; do
  name=$(dpkg-deb --field "$deb" Package)
  version[$name]=$(dpkg-deb --field "$deb" Version)
  dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v -e '/$' -e '^$' | sed "s|^|$name |"
done >contents

# The packages together hold what an install holds, each file once, and each package its
# copyright file and changelog.
DESTDIR=$work/installed cmake --install "$build" --prefix /usr >/dev/null
(cd "$work/installed" && find . ! -type d | sed 's|^\./||' | sort) >installed
awk '$2 !~ "^usr/share/doc/" {print $2}' contents | sort >packaged
diff installed packaged >/dev/null || { diff installed packaged; fail "the packages do not hold what an install holds"; }
[ -z "$(uniq -d packaged)" ] || fail "files in more than one package: $(uniq -d packaged)"
for name in "${!version[@]}"; do
  for doc in copyright changelog.gz; do
    grep -qx "$name usr/share/doc/$name/$doc" contents || fail "$name has no $doc"
  done
done
mkdir tarn && dpkg -x tarn_*.deb tarn
zcat tarn/usr/share/doc/tarn/changelog.gz | sed -n 1p | grep -q "^tarn (${version[tarn]}) " ||
  fail "the changelog's last entry is not version ${version[tarn]}"

# A shared library is alone in a package named after its soname (libTARNUtls.so.1 ->
# libtarnutls1), with its soname link; what a program is linked with is in the -dev package.
libdir=$(sed -n 's|/pkgconfig/TARNUtls.pc$||p' installed)
while read -r name file; do
  case "$file" in
    "$libdir"/*.so.*.*)
      soname=$(objdump -p "$work/installed/$file" | awk '$1 == "SONAME" {print $2}')
      base=$(tr 'A-Z' 'a-z' <<<"${soname%%.so.*}")
      [[ $base =~ [0-9]$ ]] && base+=-
      [ "$name" = "$base${soname##*.so.}" ] || fail "$file (soname $soname) is in package $name"
      [ -L "$work/installed/$libdir/$soname" ] && grep -qx "$name $libdir/$soname" contents ||
        fail "$name has no link $soname"
      [ "$(grep -c "^$name usr/lib/" contents)" -eq 2 ] || fail "$name holds more than $soname" ;;
    "$libdir"/*.so | "$libdir"/*.a | "$libdir"/pkgconfig/* | usr/include/*)
      [ "$name" = libtarn-dev ] || fail "$file is in $name, not in libtarn-dev" ;;
  esac
done <contents
for file in usr/bin/platprop usr/bin/tarnstat usr/share/man/man1/platprop.1.gz usr/share/man/man1/tarnstat.1.gz \
            usr/share/tarn/prometheus/tarn-alerts.yml usr/lib/systemd/system/tarnstat-metrics.service \
            usr/lib/systemd/system/tarnstat-metrics.timer; do
  grep -qx "tarn $file" contents || fail "tarn does not hold $file"
done
for file in usr/bin/platsim usr/share/man/man1/platsim.1.gz; do
  grep -qx "tarn-sim $file" contents || fail "tarn-sim does not hold $file"
done
grep -qx 'ExecStart=/usr/bin/tarnstat metrics .*' tarn/usr/lib/systemd/system/tarnstat-metrics.service ||
  fail "the packaged tarnstat-metrics.service does not run /usr/bin/tarnstat"

# The simulator's packages say what they are: its command's and those of the stand-in libraries.
simulated=("$(dpkg-deb --field tarn-sim_*.deb Description | sed -n 1p)")
for lib in $(sed -n 's/^add_library(\([^ ]*\) SHARED.*/\1/p' "$source"/platform/CMakeLists.txt "$source"/platform/*/CMakeLists.txt); do
  name=$(awk -v f="lib$lib.so" '$2 ~ "/" f "\\.[0-9]+$" {print $1}' contents)
  simulated+=("$(dpkg-deb --field "${name}"_*.deb Description | sed -n 1p)")
done
for synopsis in "${simulated[@]}"; do
  grep -q 'for development and tests$' <<<"$synopsis" || fail "a simulator package is described as '$synopsis'"
done

# Every stripped binary has its debugging information in a -dbgsym package, found by build id.
for ddeb in ./*.ddeb; do dpkg-deb --fsys-tarfile "$ddeb" | tar -t; done >debug
while read -r name file; do
  case "$file" in usr/bin/* | "$libdir"/*.so.*.*) ;; *) continue ;; esac
  id=$(readelf -n "$work/installed/$file" | awk '/Build ID/ {print $3}')
  [ -n "$id" ] || fail "$file has no build id"
  grep -q "usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug$" debug || fail "no debugging information for $file"
done <contents

# A package with the project's packages it depends on, and nothing else of the project, is
# enough: the programs run and a consumer builds with pkg-config alone.
closure() {
  local pending=("$@") seen=() dep
  while [ ${#pending[@]} -gt 0 ]; do
    name=${pending[0]}
    pending=("${pending[@]:1}")
    [[ " ${seen[*]} " == *" $name "* ]] && continue
    seen+=("$name")
    for dep in $(dpkg-deb --field "${name}"_*.deb Depends | tr ',' '\n' | awk '{print $1}'); do
      [ -n "${version[$dep]:-}" ] && pending+=("$dep")
    done
  done
  echo "${seen[@]}"
}
unpack() {
  rm -rf "$work/tree" && mkdir "$work/tree"
  for name in $(closure "$@"); do dpkg -x "${name}"_*.deb "$work/tree"; done
}
export TARN_ROOT=$work/root
unpack tarn-sim
mkdir -p "$TARN_ROOT"
"$work/tree/usr/bin/platsim" init >/dev/null
unpack tarn
[ "$("$work/tree/usr/bin/tarnstat" show)" = "0 components not OK" ] || fail "packaged tarnstat show failed"
mkdir -p "$TARN_ROOT/etc/opt/VLMRTARN"
echo "platsvc:$(id -gn)" >"$TARN_ROOT/etc/opt/VLMRTARN/.tarn_groups"
"$work/tree/usr/bin/platprop" -V >/dev/null
unpack libtarn-dev
export PKG_CONFIG_PATH=$work/tree/$libdir/pkgconfig
for pc in TARNUtls containerkit; do
  # shellcheck disable=SC2046
  c++ -std=c++17 -o "$work/consumer-$pc" "$source/tests/install/consumer-$pc.cpp" \
      $(pkg-config --cflags --libs "$pc")
  "$work/consumer-$pc"
done
