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

# A 2 GB text of short lines (ten copies of bench/road.sh's 200 MB CR LF text) through cat, the
# engine's road and plaitrex-join, with the elapsed and the system time and peak memory.
source bench/timing.sh
crlf=$data/text-crlf.txt lf=$data/text-lf.txt large=$data/text-2g.txt large_lf=$data/text-2g-lf.txt
[ -f "$crlf" ] && [ -f "$lf" ] || build/bench/make_text 200 "$crlf" "$lf"
trap 'rm -f "$sparse" "$out" "$large" "$large_lf"' EXIT
for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$crlf"; done > "$large"
for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$lf"; done > "$large_lf"
declare -A elapsed
for ((i = 0; i < ${PLAITREX_BENCH_RUNS:-3}; i++)); do
  for road in "cat $large" "build/bench/join_road $large /dev/stdout" \
              "build/plaitrex-join -n 2 --lf -s -o - $large_lf"; do
    rm -f "$out"
    sync
    # shellcheck disable=SC2086  # the command's words
    line=$({ /usr/bin/time -f "%e %S %M" $road > "$out"; } 2>&1 | tail -1)
    read -r seconds system peak <<< "$line"
    elapsed[${road%% *}]+="$seconds "
    echo "2 GB, ${road%% *}: ${seconds} s (system ${system} s), peak $((peak / 1024)) MiB"
  done
done
# shellcheck disable=SC2086
cat_s=$(median ${elapsed[cat]}) road_s=$(median ${elapsed[build/bench/join_road]})
# shellcheck disable=SC2086
join_s=$(median ${elapsed[build/plaitrex-join]})
awk -v c="$cat_s" -v r="$road_s" -v j="$join_s" 'BEGIN {
  printf "2 GB medians: cat %.2f s, engine road %.2f s (%.2f x cat, target 2.5 at most), plaitrex-join %.2f s (%.2f x cat, target 1.3 at most)\n", c, r, r / c, j, j / c }'
