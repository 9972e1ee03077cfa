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

# The library's functions one run executes, mangled, in the order the profile first names them.
# The profile is read directly: callgrind_annotate would merge a function with one of the same
# name in another library (each library has its own copies of the templates it instantiates).
functionsOf() {
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/profile" "$@" >/dev/null 2>&1
  python3 - "$work/profile" <<'PY'
import re, sys
objects, names, seen = {}, {}, set()
current = None
for line in open(sys.argv[1]):
    m = re.match(r"^(c?ob|c?fi|c?fe|c?fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
    if not m:
        continue
    kind, ident, name = m.groups()
    table = objects if kind.endswith("ob") else names if kind.endswith("fn") else None
    if table is not None and name is not None:
        table[ident] = name
    if kind == "ob":
        current = objects.get(ident, "")
    elif kind == "fn" and "libtarnsimplatform" in current and ident not in seen:
        seen.add(ident)
        print(names[ident])
PY
}
{
  functionsOf "$build/cmd/platprop/platprop"
  functionsOf "$build/cmd/platprop/platprop" -q -y platformtype LYNX
} | awk '
  # A constructor or destructor lies in the section of its base-object variant, whichever
  # variant the profile names.
  { names[1] = $0; n = 1
    if ($0 ~ /C[12][EI]/) { v = $0; sub(/C1E/, "C2E", v); sub(/C1I/, "C2I", v); names[++n] = v }
    if ($0 ~ /D[012]E/) { v = $0; sub(/D[012]E/, "D2E", v); names[++n] = v } }
  # Static initialisers run at every load, from sections of their own kind.
  { prefix = $0 ~ /^_GLOBAL__sub_I_/ ? ".text.startup." : ".text."
    for (i = 1; i <= n; ++i) if (!seen[names[i]]++) print prefix names[i] }' >platform/reader-order.txt
wc -l platform/reader-order.txt
