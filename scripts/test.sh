#!/usr/bin/env bash
# The whole test suite: installs what is missing, checks that every
# include follows the table of scripts/include-rules, then builds with
# warnings as errors and runs the tests: GCC in the default build type,
# GCC in Release (the build the Debian package is made from, which is then
# built and checked), clang in Release; runs the fuzz targets side by side
# for a bounded time (clang, the default build type), and builds and runs
# the tests again with AddressSanitizer and UBSan, and with ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build package test
jobs=$(nproc)
werror=-DSTAMPEL_WERROR=ON
# Named every time: the demo shares build/ and builds it without the tests.
tests=-DSTAMPEL_TESTS=ON

bash scripts/check-includes.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror" "$tests"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

scripts/package.sh "$werror" "$tests"
ctest --test-dir build-package --output-on-failure -j "$jobs"
bash scripts/check-package.sh

CC=clang CXX=clang++ cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release "$werror" "$tests"
cmake --build build-clang -j "$jobs"
ctest --test-dir build-clang --output-on-failure -j "$jobs"

scripts/fuzz.sh "$werror"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSTAMPEL_SANITIZE=ON "$werror" "$tests"
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# Debug for the assertions (the store's thread checks among them), at -O1,
# which keeps ThreadSanitizer's own overhead modest; the tools the tests
# start are built the same way. Every test runs but the one that measures
# the tool's peak memory: ThreadSanitizer's shadow memory grows with the
# memory the run touches.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DSTAMPEL_SANITIZE_THREAD=ON "$werror" "$tests"
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" \
    -E '^StampelTest\.MemoryDoesNotGrowWithTheTree$'
