#!/usr/bin/env bash
# Checks the systemd user unit with systemd-analyze verify, for an instance
# whose folder has a space in its name: the unit's own file with the built
# stampel-attr in place of the installed one (verify wants the program to
# be there); any warning fails it. Exits 77, a skip, where systemd-analyze is missing.
#
#   check-unit.sh UNIT_FILE STAMPEL_ATTR
set -euo pipefail
unit=$1
program=$2
command -v systemd-analyze >/dev/null || { echo "check-unit: no systemd-analyze, skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A user manager of its own, which needs a runtime folder.
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_RUNTIME_DIR" "$work/My Music"
name=$(basename "$unit")
sed "s#^ExecStart=stampel-attr #ExecStart=$program #" "$unit" >"$work/$name"
grep -qF "ExecStart=$program sync --watch" "$work/$name" \
  || { echo "check-unit: $name does not run stampel-attr sync --watch" >&2; exit 1; }
instance=${name/@./@$(systemd-escape --path "$work/My Music").}
# A setting systemd cannot use is only a warning to verify ("..., ignoring"):
# any word from it fails the check.
said=$(systemd-analyze verify --user --man=no "$work/$name:$instance" 2>&1) \
  || { echo "$said" >&2; exit 1; }
[ -z "$said" ] || { echo "check-unit: systemd-analyze says: $said" >&2; exit 1; }
