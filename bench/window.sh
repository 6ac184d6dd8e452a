#!/usr/bin/env bash
# The window's road (load with its preview, then join, through the real window offscreen)
# against the engine's own on a 100 MB text, with translation off and on; its peak memory
# above an idle window; and the time of a preview rebuild on a 1 GB loaded text.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
scripts/build.sh > /dev/null

data=${PLAITREX_BENCH_DATA:-bench/data}
runs=${PLAITREX_BENCH_RUNS:-7}
mkdir -p "$data"
text=$data/text100-crlf.txt out=$data/out.txt
[ -f "$text" ] || build/bench/make_text 100 "$text" "$data/text100-lf.txt"
export QT_QPA_PLATFORM=offscreen

for translate in "" translate; do
  engine=() window=() peak=""
  for ((i = 0; i < runs; i++)); do
    for road in engine window; do
      rm -f "$out"
      sync
      line=$(build/bench/window_road "$road" "$text" "$out" $translate 2>/dev/null)
      if [ "$road" = engine ]; then engine+=("${line%% ms*}"); else window+=("${line%% ms*}"); peak=${line#*peak }; fi
    done
  done
  e=$(median "${engine[@]}") w=$(median "${window[@]}")
  echo "translation ${translate:-off}: engine $e ms, window $w ms, window / engine = $(awk -v w="$w" -v e="$e" 'BEGIN { printf "%.2f", w / e }') (target 1.3 at most)"
  echo "  window peak $peak (text $(($(stat -c %s "$text") / 1048576)) MiB; target text + 64 MiB)"
done
rm -f "$out"
build/bench/window_road preview 1024 2>/dev/null | sed 's/^/preview: /;s/$/ (target under 16000 us)/'
build/bench/window_road counts "${PLAITREX_BENCH_COUNTS_MB:-1536}" 2>/dev/null |
  sed 's/^/rebuild of the shown window, 55-byte lines: /;s/$/ (targets: under 50 ms, 2 x at most)/'

# A text whose first line is long (PLAITREX_BENCH_LONG_MB, 1024 by default): the load with its
# preview against the load alone, and a change of the count.
long_mb=${PLAITREX_BENCH_LONG_MB:-1024}
long=$data/longline$long_mb.txt
[ -f "$long" ] || { head -c $((long_mb << 20)) /dev/zero | tr '\0' x; printf '\nnext\n'; } > "$long"
build/bench/window_road longline "$long" 2>/dev/null |
  sed "s/^/first line of $long_mb MiB: /;s/\$/ (targets: 1.2 x at most, under 20 ms)/"

# A line of 300 MB under Tran to with Starting at a Line Like: the window's thread stays free
# while the preview is built on the worker; and Cancel and close during a 1.5 GB load.
line=$data/line300.txt
[ -f "$line" ] || { printf 'first\n'; head -c $((300 << 20)) /dev/zero | tr '\0' a; printf '\tb\nnext\n'; } > "$line"
build/bench/window_road held "$line" '^next' 2>/dev/null |
  sed 's/^/records preview of a 300 MB line: /;s/$/ (target: held 100 ms at most)/'
big=$data/lines1500.txt
[ -f "$big" ] || yes "$(printf '%054d' 0)" | head -c $((1500 << 20)) > "$big"
build/bench/window_road cancel "$big" 2>/dev/null |
  sed 's/^/during a 1.5 GB load: /;s/$/ (target: 500 ms at most)/'
