#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UBSan)
# and runs them side by side, each for FUZZ_SECONDS (default 60) on the
# seed corpus that its *_seeds program writes from the project's own
# fixture builders; each target's output goes to a file of its own and is
# shown when all are done. Fails when a target finds a crash, a leak or
# undefined behaviour, or, for a target given a time limit below, an input
# that takes longer than that. Arguments go to cmake as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build test
seconds=${FUZZ_SECONDS:-60}
# Seconds one input may take (libFuzzer's -timeout; its default, 1200,
# lets anything pass). A query's input is parsed, planned and matched in
# milliseconds, so a pattern slow enough to come near this is a finding.
declare -A input_seconds=([query]=10)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSTAMPEL_FUZZ=ON -DSTAMPEL_TESTS=OFF "$@" >/dev/null
cmake --build build-fuzz -j "$(nproc)"
shopt -s nullglob
logs=build-fuzz/logs
rm -rf "$logs"
mkdir -p "$logs"
names=()
pids=()
for fuzzer in build-fuzz/fuzz/*_fuzz; do
  name=$(basename "$fuzzer" _fuzz)
  corpus=build-fuzz/corpus/$name
  rm -rf "$corpus"
  mkdir -p "$corpus"
  if [ -x "build-fuzz/fuzz/${name}_seeds" ]; then
    "build-fuzz/fuzz/${name}_seeds" "$corpus"
  fi
  echo "fuzzing $name for ${seconds}s on $(ls "$corpus" | wc -l) seeds"
  limit=()
  if [ -n "${input_seconds[$name]:-}" ]; then
    limit=(-timeout="${input_seconds[$name]}")
  fi
  "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "${limit[@]}" \
    -artifact_prefix="build-fuzz/${name}-" "$corpus" >"$logs/$name.log" 2>&1 &
  names+=("$name")
  pids+=("$!")
done
failed=()
for i in "${!pids[@]}"; do
  name=${names[i]}
  if wait "${pids[i]}"; then
    echo "== $name: no finding"
    tail -n 12 "$logs/$name.log"
  else
    failed+=("$name")
    echo "== $name: FAILED (the whole output is $logs/$name.log)"
    tail -n 60 "$logs/$name.log"
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that failed: ${failed[*]}" >&2
  exit 1
fi
