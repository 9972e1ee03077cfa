#!/usr/bin/env bash
# Writes the order files of the project's three shared libraries: the functions of each that
# platprop runs, as the linker's section names, those of a display first and then those only a
# write adds (platform/reader-order.txt for libtarnsimplatform, lib/libTARNUtls/reader-order.txt,
# lib/libcontainerkit/reader-order.txt). Each library's build places them first and together, so
# that a process reading the chassis touches few of its pages. Run it on a bench build after
# changing the read or write path:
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

# Each of the libraries' functions one run executes, as "library function" with the function
# mangled, in the order the profile first names them. The profile is read directly:
# callgrind_annotate would merge a function with one of the same name in another library (each
# library has its own copies of the templates it instantiates).
functionsOf() {
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$work/profile" "$@" >/dev/null 2>&1
  python3 - "$work/profile" <<'PY'
import re, sys
libraries = ("libtarnsimplatform", "libTARNUtls", "libcontainerkit")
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
        current = next((l for l in libraries if "/" + l + ".so" in objects.get(ident, "")), None)
    elif kind == "fn" and current and (current, ident) not in seen:
        seen.add((current, ident))
        print(current, names[ident])
PY
}
{
  functionsOf "$build/cmd/platprop/platprop"
  functionsOf "$build/cmd/platprop/platprop" -q -y platformtype LYNX
} | awk '
  BEGIN { file["libtarnsimplatform"] = "platform/reader-order.txt"
          file["libTARNUtls"] = "lib/libTARNUtls/reader-order.txt"
          file["libcontainerkit"] = "lib/libcontainerkit/reader-order.txt"
          for (l in file) printf "" >file[l] }
  # A constructor or destructor lies in the section of its base-object variant, whichever
  # variant the profile names.
  { library = $1; names[1] = $2; n = 1
    if ($2 ~ /C[12][EI]/) { v = $2; sub(/C1E/, "C2E", v); sub(/C1I/, "C2I", v); names[++n] = v }
    if ($2 ~ /D[012]E/) { v = $2; sub(/D[012]E/, "D2E", v); names[++n] = v } }
  # Static initialisers run at every load, from sections of their own kind.
  { prefix = $2 ~ /^_GLOBAL__sub_I_/ ? ".text.startup." : ".text."
    for (i = 1; i <= n; ++i)
      if (!seen[library, names[i]]++) print prefix names[i] >file[library] }'
wc -l platform/reader-order.txt lib/libTARNUtls/reader-order.txt lib/libcontainerkit/reader-order.txt
