#!/usr/bin/env bash
# The test of the Debian package that scripts/package.sh wrote (the test
# command runs it right after): its control fields are sane, it holds what
# it should where Debian wants it, and both programs, unpacked with
# dpkg-deb -x into a temporary root, type, tag and list generated MP3
# files from there.
set -euo pipefail
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(stampel VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
package=build/stampel_${version}_$(dpkg --print-architecture).deb
failures=0
fail() {
  echo "check-package: $*" >&2
  failures=$((failures + 1))
}
expect() {  # expect WHAT ACTUAL PATTERN: ACTUAL must match the extended regex
  grep -Eq -- "$3" <<<"$2" || fail "$1 is '$2', not /$3/"
}
[ -f "$package" ] || { echo "check-package: no $package (run scripts/package.sh)" >&2; exit 1; }

field() { dpkg-deb -f "$package" "$1"; }
expect Package "$(field Package)" '^stampel$'
expect Version "$(field Version)" "^${version//./\\.}$"
expect Architecture "$(field Architecture)" "^$(dpkg --print-architecture)$"
expect Depends "$(field Depends)" 'libmpg123-0 \(>= [0-9.]+\)'
expect Depends "$(field Depends)" 'libsqlite3-0 \(>= [0-9.]+\)'
expect Recommends "$(field Recommends)" '(^|, )bash-completion($|,)'
expect Maintainer "$(field Maintainer)" '^[^<>]+ <[^<>@]+@[^<>@]+>$'
expect Description "$(field Description | head -n 1)" '^.{10,80}$'
expect "the long description" "$(field Description | sed -n '2,$p' | wc -l)" '^[1-9][0-9]*$'

contents=$(dpkg-deb -c "$package" | awk '{ print $6 }')
for file in ./usr/bin/stampel ./usr/bin/stampel-attr \
            ./usr/share/man/man1/stampel.1.gz ./usr/share/man/man1/stampel-attr.1.gz \
            ./usr/share/bash-completion/completions/stampel \
            ./usr/share/bash-completion/completions/stampel-attr \
            ./usr/share/doc/stampel/README.md ./usr/share/doc/stampel/copyright \
            ./usr/lib/systemd/user/stampel-sync@.service; do
  grep -qxF -- "$file" <<<"$contents" || fail "the package lacks $file"
done
unexpected=$(grep -v -e '/$' -e '^\./usr/bin/' -e '^\./usr/share/' \
                    -e '^\./usr/lib/systemd/user/' <<<"$contents" || true)
[ -z "$unexpected" ] || fail "files outside /usr/bin, /usr/share and /usr/lib/systemd/user: $unexpected"

# Temporary files under the build tree: /tmp may lack user xattrs.
root=$(mktemp -d build/package-test.XXXXXX)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$package" "$root/unpacked"
bin=$root/unpacked/usr/bin
expect "the licence of every file" \
  "$(sed -n '/^Files: \*$/,/^$/p' "$root/unpacked/usr/share/doc/stampel/copyright" | grep '^License:')" \
  '^License: MIT$'
# The licence text of the copyright file's last paragraph is LICENSE's.
licenceWords() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
cmp -s <(sed '1,/^Copyright (c)/d' LICENSE | licenceWords) \
       <(awk '/^License: MIT$/ { text = ""; next } { sub(/^ \.?/, ""); text = text $0 "\n" }
              END { printf "%s", text }' "$root/unpacked/usr/share/doc/stampel/copyright" \
           | licenceWords) \
  || fail "the licence text of the copyright file is not that of LICENSE"
for page in "$root"/unpacked/usr/share/man/man1/*.1.gz; do
  gzip -t "$page" || fail "$page is not gzip"
  zcat "$page" | grep -q "\"stampel $version\"" || fail "$page does not name version $version"
done
for script in "$root"/unpacked/usr/share/bash-completion/completions/*; do
  bash --norc --noprofile -c "source '$script' && complete -p '$(basename "$script")'" >/dev/null \
    || fail "$script does not load"
done
unit=$root/unpacked/usr/lib/systemd/user/stampel-sync@.service
packaging/check-unit.sh "$unit" "$(realpath "$bin")/stampel-attr" || [ $? -eq 77 ] \
  || fail "$unit does not pass systemd-analyze verify"

expect "stampel-attr --version" "$("$bin/stampel-attr" --version)" "^stampel-attr ${version//./\\.}$"
mkdir "$root/music"
build-package/examples/stampel-make-examples "$root/music"
export XDG_DATA_HOME=$root/data
typed=$("$bin/stampel-attr" mimeset -r -v "$root/music")
expect "mimeset -v" "$typed" "^$root/music/01 first song\.mp3$"
"$bin/stampel" -s -i -r "$root/music" >/dev/null 2>"$root/stampel.err"
expect "what stampel says" "$(cat "$root/stampel.err")" "^'liner notes\.mp3' is not an audio/x-mpeg file$"
listing=$("$bin/stampel-attr" list --json "$root/music/01 first song.mp3")
expect "list --json" "$listing" '"name":"Audio:Artist","type":"CSTR","value":"The Examples"'
expect "list --json" "$listing" '"name":"Audio:Bitrate","type":"CSTR","value":"128 kbit"'
expect "mimeinfo" "$("$bin/stampel-attr" mimeinfo audio/x-mpeg | head -n 1)" '^audio/x-mpeg: installed$'

if [ "$failures" -gt 0 ]; then
  echo "check-package: $failures check(s) of $package failed" >&2
  exit 1
fi
echo "check-package: $package is sane, and its programs work unpacked"
