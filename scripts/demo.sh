#!/usr/bin/env bash
# Shows the main job: builds stampel, makes a few small MP3 files (real
# MPEG audio frames and tags written by the project's own code), gives them
# their stored type, runs stampel -v on them and shows the attributes.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" >/dev/null

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo"
build/examples/stampel-make-examples "$demo"
echo "\$ stampel -v -r $demo"
build/stampel/stampel -v -r "$demo"
for file in "$demo"/*.mp3; do
  echo
  echo "\$ stampel-attr list '$file'"
  build/stampel-attr/stampel-attr list "$file"
done
