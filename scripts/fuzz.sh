#!/usr/bin/env bash
# Fuzzes the engine for longer than the test command does: each target for SECONDS (default
# 60), starting from the committed corpus. A failing input is shown with its bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/deps.sh clang libclang-rt-14-dev
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLAITREX_FUZZ=ON > /dev/null
targets=(fuzz_encodings fuzz_join fuzz_numbers fuzz_preview_join fuzz_preview_translate)
cmake --build build-fuzz --target "${targets[@]}"
for target in "${targets[@]}"; do
  echo "== $target, $seconds s"
  tests/fuzz/run_fuzz.sh "build-fuzz/tests/$target" "tests/fuzz/corpus/$target" \
    -max_total_time="$seconds" 2>&1 |
    grep -E "stat::number_of_executed_units|ERROR|SUMMARY|Done|Base64" || true
done
