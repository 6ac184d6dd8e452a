#!/usr/bin/env bash
# Times the engine's whole road (load, translate, join 2 lines with a space, write) on a 200 MB
# text of short CR LF lines, against GNU paste on the same lines ended by LF and against cat
# of the text to a file; prints the medians, the ratios and the road's peak memory, then runs
# the preview benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
scripts/deps.sh time
scripts/build.sh > /dev/null

data=${PLAITREX_BENCH_DATA:-bench/data}
runs=${PLAITREX_BENCH_RUNS:-7}
mkdir -p "$data"
crlf=$data/text-crlf.txt lf=$data/text-lf.txt out=$data/out.txt
[ -f "$crlf" ] && [ -f "$lf" ] || build/bench/make_text 200 "$crlf" "$lf"

declare -A times
run() {  # name command...: one timed run, in milliseconds
  local name=$1 start end
  shift
  rm -f "$out"
  sync  # no run pays for the writeback of the one before
  start=$(date +%s%N)
  "$@" > "$out"
  end=$(date +%s%N)
  times[$name]+="$(((end - start) / 1000000)) "
}

cat "$crlf" "$lf" > /dev/null  # both in the page cache before the first run
for ((i = 0; i < runs; i++)); do
  run road build/bench/join_road "$crlf" /dev/stdout
  run paste paste -d ' ' - - < "$lf"
  run cat cat "$crlf"
done
rm -f "$out"
peak=$( { /usr/bin/time -f %M build/bench/join_road "$crlf" "$out"; } 2>&1 )
rm -f "$out"

# shellcheck disable=SC2086  # the runs' times, one word each
road=$(median ${times[road]}) paste=$(median ${times[paste]}) cat=$(median ${times[cat]})
size=$(stat -c %s "$crlf")
echo "text: $((size / 1000000)) MB of CR LF lines, $runs runs each, medians:"
echo "  engine road     $road ms   (peak memory $((peak / 1024)) MiB, text $((size / 1048576)) MiB)"
echo "  paste -d ' ' - - $paste ms"
echo "  cat             $cat ms"
awk -v r="$road" -v p="$paste" -v c="$cat" \
  'BEGIN { printf "  road / paste = %.2f (target 0.40 at most)\n  road / cat   = %.2f (target 2.5 at most)\n", r / p, r / c }'

echo
build/bench/preview_bench --benchmark_min_time=0.2
