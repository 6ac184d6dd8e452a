#!/usr/bin/env bash
# Builds Plaitrex and runs every test, checks its Debian package with lintian, then runs the
# engine's, plaitrex-join's, the window's and the app's tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the engine's and plaitrex-join's under ThreadSanitizer, then
# fuzzes the engine for a bounded number of inputs. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"
# The software centre's check of the metainfo file, and a screen reader's view of the window.
scripts/deps.sh appstream at-spi2-core python3-pyatspi dbus-x11
scripts/build.sh
ctest --test-dir build --output-on-failure -j "$(nproc)"
scripts/check_package.sh

scripts/deps.sh clang libclang-rt-14-dev
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLAITREX_SANITIZE=ON > /dev/null
cmake --build build-sanitize --target engine_tests cli_tests plaitrex-join ui_tests app_tests
# The real program on a display is left to the plain build: these are the tests' own processes.
ctest --test-dir build-sanitize -L 'engine|cli|ui|app' -E 'end_to_end|screen_reader' \
  --output-on-failure -j "$(nproc)"

# The writer and read-ahead threads take part in every join: the same tests under
# ThreadSanitizer.
CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLAITREX_TSAN=ON > /dev/null
cmake --build build-tsan --target engine_tests cli_tests plaitrex-join
ctest --test-dir build-tsan -L 'engine|cli' --output-on-failure -j "$(nproc)"

# The engine fuzzed for a bounded number of inputs each (scripts/fuzz.sh runs it longer).
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLAITREX_FUZZ=ON > /dev/null
cmake --build build-fuzz --target fuzz_encodings fuzz_join fuzz_numbers fuzz_preview_join \
  fuzz_preview_translate
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j "$(nproc)"
