#!/usr/bin/env bash
# Fails when a file includes a header that its folder may not use, by the
# table in scripts/include-rules: every '#include "DIR/file.h"' and every
# guarded '#include <header>' of every .cpp and .h file is checked.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed
guarded=" "
while read -r folder uses; do
    folder=${folder%:}
    allowed[$folder]=" $folder $uses "
    for use in $uses; do
        [[ $use == \<* ]] && guarded+="$use "
    done
done < <(grep -v '^#' scripts/include-rules | grep -v '^[[:space:]]*$')

# The unit a file or a header belongs to: its folder.
unitOf() {
    dirname "$1"
}

failures=0
while read -r file; do
    unit=$(unitOf "$file")
    if [ -z "${allowed[$unit]+set}" ]; then
        echo "$file: folder $unit has no line in scripts/include-rules" >&2
        failures=$((failures + 1))
        continue
    fi
    uses=${allowed[$unit]}
    case $file in
        *_test.cpp | *_fixture.h | *_fuzz.cpp | *_seeds.cpp) uses+="testing " ;;
    esac
    while IFS= read -r line; do
        header=${line#*include }
        if [[ $header == \"* ]]; then
            header=${header#\"}
            header=${header%%\"*}
            [[ $header == */* ]] || continue
            used=$(unitOf "$header")
        else
            header=${header%% *}
            # <lib/...> in the table guards every header of that folder.
            folder="<${header#<}"
            folder="${folder%%/*}/*>"
            if [[ $guarded == *" $header "* ]]; then
                used=$header
            elif [[ $header == */* && $guarded == *" $folder "* ]]; then
                used=$folder
            else
                continue
            fi
        fi
        if [[ $uses != *" $used "* ]]; then
            echo "$file: may not include $header ($unit does not use $used)" >&2
            failures=$((failures + 1))
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include' "$file" || true)
done < <(git ls-files -co --exclude-standard '*.cpp' '*.h')

if [ "$failures" -gt 0 ]; then
    echo "$failures include(s) against scripts/include-rules" >&2
    exit 1
fi
echo "includes follow scripts/include-rules"
