#!/usr/bin/env bash
# run_fuzz.sh TARGET CORPUS [libFuzzer options]: runs a fuzz target from the committed corpus.
# New inputs go to a scratch folder, so the committed corpus is only read; an input that fails
# is shown in the log (its bytes and in Base64).
set -euo pipefail
target=$1 corpus=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$target" -max_len=4096 -print_final_stats=1 -artifact_prefix="$scratch/" "$@" "$scratch" "$corpus"
