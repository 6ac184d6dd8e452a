#!/usr/bin/env bash
# Builds Plaitrex and runs every test, then the engine's and plaitrex-join's tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh
ctest --test-dir build --output-on-failure

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLAITREX_SANITIZE=ON > /dev/null
cmake --build build-sanitize --target engine_tests cli_tests plaitrex-join
ctest --test-dir build-sanitize -L 'engine|cli' --output-on-failure
