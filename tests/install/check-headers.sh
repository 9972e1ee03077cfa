#!/usr/bin/env bash
# Every header of the system compiles on its own with only the include roots its library may use,
# and none of them reaches a simulator header or a stand-in's control interface. A library's API
# root (include/<library>, installed) sees only the API roots below it, so that no installed
# header needs one that is not installed; its internal root (lib/<library>/include) sees the
# roots of what the library links as well:
#   TARNUtls API        include/TARNUtls, the stand-in interfaces (platform/include)
#   containerkit API    + include/containerkit
#   tarnbase internal   lib/tarnbase/include
#   TARNUtls inner      the TARNUtls API roots + lib/tarnbase/include + lib/libTARNUtls/include
#   containerkit inner  the containerkit API roots + the TARNUtls inner roots
#                       + lib/libcontainerkit/include
set -euo pipefail
compiler=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
utls=(-I"$source/include/TARNUtls" -I"$source/platform/include")
kit=("${utls[@]}" -I"$source/include/containerkit")
base=(-I"$source/lib/tarnbase/include")
utlsInternal=("${utls[@]}" "${base[@]}" -I"$source/lib/libTARNUtls/include")
kitInternal=("${kit[@]}" "${base[@]}" -I"$source/lib/libTARNUtls/include" -I"$source/lib/libcontainerkit/include")
failed=0
check() {
  local header=$1
  shift
  local deps=$work/$(basename "$header").d
  if ! "$compiler" -std=c++17 -x c++ -fsyntax-only -Wno-pragma-once-outside-header -MD -MF "$deps" "$@" "$header" 2>"$work/err"; then
    echo "does not compile within its layer: ${header#"$source"/}"
    sed 's/^/  /' "$work/err"
    failed=1
  elif grep -Eq "platform/sim/|platform/[a-z]+/control/" "$deps"; then
    echo "reaches a simulator or control header: ${header#"$source"/}"
    failed=1
  fi
}
for h in "$source"/include/TARNUtls/tarn/*.h; do check "$h" "${utls[@]}"; done
for h in "$source"/include/containerkit/tarn/*.h; do check "$h" "${kit[@]}"; done
for h in "$source"/lib/tarnbase/include/tarn/*.h; do check "$h" "${base[@]}"; done
for h in "$source"/lib/libTARNUtls/include/tarn/*.h; do check "$h" "${utlsInternal[@]}"; done
for h in "$source"/lib/libcontainerkit/include/tarn/*.h; do check "$h" "${kitInternal[@]}"; done
for h in "$source"/platform/include/*/*.h; do check "$h" -I"$source/platform/include"; done
exit $failed
