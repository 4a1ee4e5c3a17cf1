#!/usr/bin/env bash
# Fails when a file includes what its folder may not use, by the table in
# scripts/include-rules (its head comment gives the rules): every
# '#include "DIR/file.h"' of every .cpp and .h file is checked against the
# folder's line, and so is every library header that the file reaches,
# itself or through the project headers it includes. Each failure names
# its chain, from the file to the library header.
set -euo pipefail
cd "$(dirname "$0")/.."

rules=scripts/include-rules

# The libraries of the table: the words that end in -dev.
packages=$(grep -v '^#' "$rules" | tr -s ' \t' '\n' | grep -- '-dev$' | sort -u)

# Where the compiler looks for <...> headers, then the -I folders of the
# pkg-config files that the packages install (the build adds those).
includeFolders() {
    local compiler=${CXX:-c++}
    if ! "$compiler" -x c++ -E -v - </dev/null >/dev/null 2>"$scratch/compiler"; then
        echo "check-includes: '$compiler' cannot tell its include folders" >&2
        exit 1
    fi
    sed -n '/^#include <\.\.\.> search starts here:/,/^End of search list\./p' \
        "$scratch/compiler" | sed -n 's/^ //p'
    local modules
    modules=$(sed -n 's|.*/pkgconfig/\([^/]*\)\.pc$|\1|p' "$scratch/files" | sort -u)
    if [ -n "$modules" ]; then
        # shellcheck disable=SC2086
        pkg-config --cflags-only-I $modules | tr ' ' '\n' | sed -n 's/^-I//p'
    fi
}

# Every file that the packages install, as "package path".
packageFiles() {
    local package
    for package in $packages; do
        if ! dpkg -L "$package" >"$scratch/list" 2>/dev/null; then
            echo "check-includes: $rules names $package, which is not installed" >&2
            exit 1
        fi
        sed "s|^|$package |" "$scratch/list"
    done
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
packageFiles >"$scratch/files"
includeFolders | xargs -r realpath -m | sort -u >"$scratch/folders"

# Each name by which a package's header is reached, as "name package".
while read -r package path; do
    [ -f "$path" ] && echo "$package $path"
done <"$scratch/files" | awk '
    NR == FNR { folders[$0 "/"] = 1; next }
    {
        for (folder in folders) {
            if (index($2, folder) == 1)
                print substr($2, length(folder) + 1), $1
        }
    }' "$scratch/folders" - >"$scratch/library-headers"

git ls-files -co --exclude-standard '*.cpp' '*.h' >"$scratch/sources"
xargs -d '\n' grep -HE '^[[:space:]]*#[[:space:]]*include' <"$scratch/sources" \
    >"$scratch/includes" || true

awk -v rules="$rules" '
    # The unit of a file: its folder.
    function unitOf(file) {
        if (file !~ /\//)
            return "."
        sub(/\/[^\/]*$/, "", file)
        return file
    }

    function usesOf(file,    uses) {
        uses = allowed[unitOf(file)]
        if (file ~ /(_test\.cpp|_fixture\.h|_fuzz\.cpp|_seeds\.cpp)$/)
            uses = uses "testing "
        return uses
    }

    function mayUse(file, use) {
        return index(usesOf(file), " " use " ") > 0
    }

    # Fills reached[file, package] with the chain by which `file` reaches
    # a header of `package`, and packagesOf[file] with those packages. A
    # header that may not use a package is a failure of its own and hands
    # that package on to no includer.
    function reach(file,    count, names, i, header, package, list, j) {
        if (file in visited)
            return
        visited[file] = 1
        packagesOf[file] = " "
        count = split(directLibraries[file], names, " ")
        for (i = 1; i <= count; i++) {
            package = libraryOf[names[i]]
            if (!((file, package) in reached)) {
                reached[file, package] = file " -> <" names[i] ">"
                packagesOf[file] = packagesOf[file] package " "
            }
        }
        count = split(projectHeaders[file], names, " ")
        for (i = 1; i <= count; i++) {
            header = names[i]
            reach(header)
            split(packagesOf[header], list, " ")
            for (j in list) {
                package = list[j]
                if (!mayUse(header, package) || (file, package) in reached)
                    continue
                reached[file, package] = file " -> " reached[header, package]
                packagesOf[file] = packagesOf[file] package " "
            }
        }
    }

    function fail(message) {
        print message
    }

    FILENAME == rules {
        if ($0 ~ /^#/ || $0 ~ /^[[:space:]]*$/)
            next
        folder = $1
        sub(/:$/, "", folder)
        allowed[folder] = " " folder " "
        for (i = 2; i <= NF; i++) {
            allowed[folder] = allowed[folder] $i " "
            named[$i] = folder
        }
        next
    }
    FILENAME ~ /library-headers$/ { libraryOf[$1] = $2; next }
    FILENAME ~ /sources$/ { sources[$0] = 1; next }
    {
        file = substr($0, 1, index($0, ":") - 1)
        line = substr($0, index($0, ":") + 1)
        sub(/^[[:space:]]*#[[:space:]]*include[[:space:]]*/, "", line)
        if (line ~ /^"/) {
            header = substr(line, 2, index(substr(line, 2), "\"") - 1)
            if (header !~ /\//)
                next
            quoted[file] = quoted[file] header " "
            if (header in sources)
                projectHeaders[file] = projectHeaders[file] header " "
        } else if (line ~ /^</) {
            header = substr(line, 2, index(line, ">") - 2)
            if (header in libraryOf)
                directLibraries[file] = directLibraries[file] header " "
        }
    }

    END {
        for (use in named) {
            if (use !~ /-dev$/ && !(use in allowed))
                fail(rules ": " named[use] " uses " use \
                     ", which is neither a folder with a line nor a -dev package")
        }
        for (file in sources) {
            unit = unitOf(file)
            if (!(unit in allowed)) {
                fail(file ": folder " unit " has no line in " rules)
                continue
            }
            count = split(quoted[file], names, " ")
            for (i = 1; i <= count; i++) {
                used = unitOf(names[i])
                if (!mayUse(file, used))
                    fail(file " -> " names[i] ": " unit " may not use " used)
            }
            reach(file)
            split(packagesOf[file], list, " ")
            for (j in list) {
                if (!mayUse(file, list[j]))
                    fail(reached[file, list[j]] ": " unit " may not use " list[j])
            }
        }
    }' "$rules" "$scratch/library-headers" "$scratch/sources" "$scratch/includes" \
    | sort >"$scratch/failures"

if [ -s "$scratch/failures" ]; then
    cat "$scratch/failures" >&2
    echo "$(wc -l <"$scratch/failures") include(s) against $rules" >&2
    exit 1
fi
echo "includes follow $rules"
