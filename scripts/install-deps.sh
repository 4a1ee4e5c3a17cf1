#!/usr/bin/env bash
# Installs the Debian packages of the lists named as arguments (build,
# package, test: scripts/packages-NAME) that are missing. Needs root for
# that; as another user it names what is missing and fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -eq 0 ]; then
  echo "usage: $0 LIST... (build, package, test)" >&2
  exit 2
fi
wanted=()
for list in "$@"; do
  if [ ! -f "$here/packages-$list" ]; then
    echo "$0: no package list $here/packages-$list" >&2
    exit 2
  fi
  mapfile -t -O "${#wanted[@]}" wanted < <(grep -v '^#' "$here/packages-$list" | grep -v '^$')
done
missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
    || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages (install them as root): ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
