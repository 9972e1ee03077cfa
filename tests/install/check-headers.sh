#!/usr/bin/env bash
# Every public header of the system compiles on its own with only the include roots its library
# may use, and none of them reaches a simulator header or a stand-in's control interface:
#   tarnbase      include/tarnbase
#   TARNUtls      + include/TARNUtls, the stand-in interfaces (platform/include)
#   containerkit  + include/containerkit
set -euo pipefail
compiler=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
base=(-I"$source/include/tarnbase")
utls=("${base[@]}" -I"$source/include/TARNUtls" -I"$source/platform/include")
kit=("${utls[@]}" -I"$source/include/containerkit")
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
for h in "$source"/include/tarnbase/tarn/*.h; do check "$h" "${base[@]}"; done
for h in "$source"/include/TARNUtls/tarn/*.h; do check "$h" "${utls[@]}"; done
for h in "$source"/include/containerkit/tarn/*.h; do check "$h" "${kit[@]}"; done
for h in "$source"/platform/include/*/*.h; do check "$h" -I"$source/platform/include"; done
exit $failed
