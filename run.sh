#!/usr/bin/env bash
# Builds Plaitrex and shows a small merge: three lines of a sample file become two.
set -euo pipefail
cd "$(dirname "$0")"
scripts/build.sh
sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
printf 'first\r\nsecond\r\nthird\r\n' > "$sample/sample.txt"
build/bench/join_road "$sample/sample.txt" "$sample/sampleMerge2.txt"
echo "sample.txt:"; cat -A "$sample/sample.txt"
echo "sampleMerge2.txt (every 2 lines merged, a space between them):"; cat -A "$sample/sampleMerge2.txt"
