#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan)
# and runs each for FUZZ_SECONDS (default 60) on the seed corpus that its
# *_seeds program writes from the project's own fixture builders. Fails
# when a target finds a crash, a leak or undefined behaviour.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
seconds=${FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSTAMPEL_FUZZ=ON -DSTAMPEL_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)"
shopt -s nullglob
for fuzzer in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$fuzzer" _fuzz)
  corpus=build-fuzz/corpus/$name
  rm -rf "$corpus"
  mkdir -p "$corpus"
  if [ -x "build-fuzz/fuzz/${name}_seeds" ]; then
    "build-fuzz/fuzz/${name}_seeds" "$corpus"
  fi
  echo "fuzzing $name for ${seconds}s on $(ls "$corpus" | wc -l) seeds"
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build-fuzz/ "$corpus" 2>&1 | tail -n 12
done
