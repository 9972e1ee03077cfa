#!/usr/bin/env bash
# Installs the Debian packages the project needs (scripts/debian-packages.txt), only those
# that are missing, and generates the locales the tests run under.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
missing=()
while read -r pkg; do
  [ -z "$pkg" ] && continue
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done < <(grep -v '^#' "$here/debian-packages.txt")
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
# The case-folding tests run under a Turkish locale, where 'I' does not fold to 'i'.
if ! locale -a 2>/dev/null | grep -qix 'tr_TR\.utf-\?8'; then
  echo "Generating the locale tr_TR.UTF-8"
  $sudo localedef -i tr_TR -f UTF-8 tr_TR.UTF-8
fi
