#!/usr/bin/env bash
# Writes platform/reader-order.txt: the functions of libtarnsimplatform that platprop runs, as
# the linker's section names, those of a display first and then those only a write adds. The
# library's build places them first and together, so that a process reading the chassis touches
# few of its pages. Run it on a bench build after changing the stand-ins' read or write path:
#   scripts/reader-order.sh [build dir, default build/bench]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TARN_ROOT=$work/root LANG=C.UTF-8
unset LC_ALL
mkdir -p "$TARN_ROOT"
"$build/tools/platsim/platsim" init >/dev/null
"$build/cmd/platprop/platprop" -q -y platformtype LYNX
"$build/cmd/platprop/platprop" -q -y carrierplate_1200mhz_capable yes

# The library's functions one run calls, mangled.
functionsOf() {
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/profile" "$@" >/dev/null 2>&1
  callgrind_annotate --threshold=100 "$work/profile" 2>/dev/null |
    sed -n 's/^ *[0-9,]* ([ 0-9.%]*)  [^:]*:\([^ ]*\) \[[^]]*libtarnsimplatform[^]]*\]$/\1/p'
}
{
  functionsOf "$build/cmd/platprop/platprop"
  functionsOf "$build/cmd/platprop/platprop" -q -y platformtype LYNX
} | awk '
  # A constructor or destructor lies in the section of its base-object variant, whichever
  # variant the profile names.
  { names[1] = $0; n = 1
    if ($0 ~ /C[12]E/) { v = $0; sub(/C[12]E/, "C2E", v); names[++n] = v }
    if ($0 ~ /D[012]E/) { v = $0; sub(/D[012]E/, "D2E", v); names[++n] = v } }
  # Static initialisers run at every load, from sections of their own kind.
  { prefix = $0 ~ /^_GLOBAL__sub_I_/ ? ".text.startup." : ".text."
    for (i = 1; i <= n; ++i) if (!seen[names[i]]++) print prefix names[i] }' >platform/reader-order.txt
wc -l platform/reader-order.txt
