#!/usr/bin/env bash
# Builds the Debian package of both commands: a Release build in
# build-package/ (without the tests), packed by CPack, written to
# build/stampel_VERSION_ARCH.deb. Arguments go to cmake as they are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build package
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DSTAMPEL_TESTS=OFF "$@" >/dev/null
cmake --build build-package -j "$(nproc)" >/dev/null
rm -f build-package/*.deb
if ! log=$(cd build-package && cpack -G DEB 2>&1); then
  echo "$log" >&2
  exit 1
fi
shopt -s nullglob
packages=(build-package/*.deb)
if [ ${#packages[@]} -ne 1 ]; then
  echo "$0: expected one package in build-package/, found ${#packages[@]}" >&2
  exit 1
fi
mkdir -p build
rm -f build/stampel_*.deb
cp "${packages[0]}" build/
echo "build/$(basename "${packages[0]}")"
