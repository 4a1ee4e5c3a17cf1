#!/usr/bin/env bash
# Shows the main job: builds stampel and stampel-attr, makes a few small MP3
# files (real MPEG audio frames and tags written by the project's own code)
# and a text file named like one, types them by content with
# `stampel-attr mimeset`, tags them with `stampel -s -i -v` (which also
# registers the type and makes the indices), lists the attributes and the
# indices that resulted, and finds songs by their attributes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTAMPEL_TESTS=OFF -DSTAMPEL_WERROR=OFF \
  >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
PATH=$PWD/build/stampel:$PWD/build/stampel-attr:$PATH

demo=build/demo
rm -rf "$demo" build/demo-data
mkdir -p "$demo"
build/examples/stampel-make-examples "$demo"
# The stores of -s and -i go beside the demo, not into the user's home.
export XDG_DATA_HOME=$PWD/build/demo-data

show() {
  printf '$'
  printf ' %q' "$@"
  printf '\n'
  "$@" 2>&1 || true
  echo
}
show ls "$demo"
show stampel-attr mimeset -r -v "$demo"
show stampel -s -i -v -r "$demo"
for file in "$demo"/*.mp3; do
  show stampel-attr list "$file"
done
show stampel-attr indices "$demo"
show stampel-attr query 'Audio:Artist == "*[eE]xamples*"'
show stampel-attr query --attributes 'Audio:Year >= 2000 && Audio:Track > 1'
