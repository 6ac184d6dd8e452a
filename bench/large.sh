#!/usr/bin/env bash
# A 3 GiB sparse file (NUL bytes, no line end at all: one segment of 3 GiB) through the
# window's road (load whole, translate, join) and through plaitrex-join: both must finish,
# write every byte, and keep memory to the text (the road) or to a constant (the command).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh time
scripts/build.sh > /dev/null
data=${PLAITREX_BENCH_DATA:-bench/data}
mkdir -p "$data"
sparse=$data/sparse-3g.txt out=$data/sparse-out.txt
trap 'rm -f "$sparse" "$out"' EXIT
truncate -s 3G "$sparse"
expected=$((3 * 1024 * 1024 * 1024 + 1 + 2))  # the segment, a space before the empty second, CR LF

for road in "build/bench/join_road $sparse $out" "build/plaitrex-join -t -n 2 -o $out $sparse"; do
  rm -f "$out"
  # shellcheck disable=SC2086  # the command's words
  /usr/bin/time -f "%e s, peak %M KB" $road 2>&1 | sed "s|^|${road%% *}: |"
  size=$(stat -c %s "$out")
  [ "$size" = "$expected" ] && echo "  wrote all $size bytes" || echo "  WROTE $size BYTES, expected $expected"
  [ -z "$(head -c 1000000 "$out" | tr -d ' ')" ] && echo "  the NULs became spaces"
done
