#!/usr/bin/env bash
# Times, side by side on a 200 MB text of short lines (CR LF, and the same lines with LF):
#   - the engine's whole road as the window takes it (load, translate, join 2 lines with a
#     space, write), on the CR LF text;
#   - plaitrex-join -n 2 --lf -s on the LF text;
#   - GNU paste -d ' ' - - and awk on the LF text, and cat of the text to a file;
#   - plaitrex-join with the width option (-w 20) on the LF text and on a UTF-8 text of the
#     same size and shape (Latin accents and CJK among the letters);
#   - records of any length: -p on the LF text with a blank line after every third line, and
#     -r on a log-shaped text (an entry of a dated line and three indented ones), each against
#     -n 2 on the same text, and -r against gawk doing the same merge;
#   - the encodings: UTF-16 LE and Windows-1252 against UTF-8, by CPU time;
#   - the rows against the physical limits (see that part);
# prints the medians, the ratios and peak memory, then runs the preview benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/timing.sh
scripts/deps.sh time gawk
scripts/build.sh > /dev/null

data=${PLAITREX_BENCH_DATA:-bench/data}
runs=${PLAITREX_BENCH_RUNS:-7}
mkdir -p "$data"
crlf=$data/text-crlf.txt lf=$data/text-lf.txt utf8=$data/text-utf8.txt out=$data/out.txt
[ -f "$crlf" ] && [ -f "$lf" ] || build/bench/make_text 200 "$crlf" "$lf"
[ -f "$utf8" ] || build/bench/make_text --utf8 200 "$utf8"
paras=$data/text-paragraphs.txt log=$data/text-log.txt
[ -f "$paras" ] || awk '{ print } NR % 3 == 0 { print "" }' "$lf" > "$paras"
[ -f "$log" ] || awk '{ if (NR % 4 == 1) printf "2026-12-%02d %s\n", NR % 28 + 1, $0; else print "  " $0 }' \
  "$lf" > "$log"

declare -A times
run() {  # name command...: one timed run, in milliseconds, its output to $out
  local name=$1 start end
  shift
  rm -f "$out"
  sync  # no run pays for the writeback of the one before
  start=$(date +%s%N)
  "$@" > "$out"
  end=$(date +%s%N)
  times[$name]+="$(((end - start) / 1000000)) "
}

cat "$crlf" "$lf" "$utf8" "$paras" "$log" > /dev/null  # all in the page cache before the first run
date_pattern='^\d{4}-\d\d-\d\d '
gawk_entries='/^[0-9]{4}-[0-9][0-9]-[0-9][0-9] / { if (entry != "") print entry; entry = $0; next }
  { entry = entry " " $0 } END { if (entry != "") print entry }'
for ((i = 0; i < runs; i++)); do
  run road build/bench/join_road "$crlf" /dev/stdout
  run join build/plaitrex-join -n 2 --lf -s -o - "$lf"
  run paste paste -d ' ' - - < "$lf"
  run awk gawk 'NR % 2 { line = $0; next } { print line " " $0 } END { if (NR % 2) print line " " }' "$lf"
  run cat cat "$crlf"
  run width build/plaitrex-join -n 2 --lf -s -w 20 -o - "$lf"
  run utf8 build/plaitrex-join -n 2 --lf -s -w 20 -o - "$utf8"
  run parasLines build/plaitrex-join -n 2 -o - "$paras"
  run paras build/plaitrex-join -p -o - "$paras"
  run logLines build/plaitrex-join -n 2 -o - "$log"
  run entries build/plaitrex-join -r "$date_pattern" -o - "$log"
  run gawkEntries gawk "$gawk_entries" "$log"
done
peak() { { /usr/bin/time -f %M "$@" > "$out"; } 2>&1 | tail -1; }
road_peak=$(peak build/bench/join_road "$crlf" /dev/stdout)
join_peak=$(peak build/plaitrex-join -n 2 --lf -s -o - "$lf")
stdin_peak=$(peak build/plaitrex-join -n 2 --lf -s < "$lf")
rm -f "$out"

# shellcheck disable=SC2086  # the runs' times, one word each
road=$(median ${times[road]}) join=$(median ${times[join]}) paste=$(median ${times[paste]})
# shellcheck disable=SC2086
awk=$(median ${times[awk]}) cat=$(median ${times[cat]})
# shellcheck disable=SC2086
width=$(median ${times[width]}) width8=$(median ${times[utf8]})
mib() { echo "$(($1 / 1024)) MiB"; }
echo "text: $(($(stat -c %s "$crlf") / 1000000)) MB of short lines, $runs runs each, medians:"
echo "  engine road (CR LF, translated)  $road ms   peak $(mib "$road_peak"), text $(($(stat -c %s "$crlf") / 1048576)) MiB"
echo "  plaitrex-join -n 2 --lf -s       $join ms   peak $(mib "$join_peak") (from standard input $(mib "$stdin_peak"))"
echo "  paste -d ' ' - -                 $paste ms"
echo "  awk                              $awk ms"
echo "  cat                              $cat ms"
echo "  plaitrex-join -w 20, ASCII       $width ms"
echo "  plaitrex-join -w 20, UTF-8       $width8 ms"
awk -v r="$road" -v j="$join" -v p="$paste" -v c="$cat" 'BEGIN {
  printf "  engine road / paste = %.2f, / cat = %.2f (target 1.8 at most)\n", r / p, r / c
  printf "  plaitrex-join / paste = %.2f (target 0.25 at most), / cat = %.2f (target 1.3 at most)\n", j / p, j / c }'
awk -v w="$width" -v u="$width8" 'BEGIN {
  printf "  -w 20 on UTF-8 / on ASCII = %.2f (target 1.5 at most)\n", u / w }'
# shellcheck disable=SC2086
pl=$(median ${times[parasLines]}) p=$(median ${times[paras]}) ll=$(median ${times[logLines]})
# shellcheck disable=SC2086
r=$(median ${times[entries]}) g=$(median ${times[gawkEntries]})
echo "  -p $p ms, -n 2 on the same text $pl ms; -r $r ms, -n 2 $ll ms, gawk $g ms"
awk -v pl="$pl" -v p="$p" -v ll="$ll" -v r="$r" -v g="$g" 'BEGIN {
  printf "  -p / -n 2 = %.2f (target 1.3 at most); -r / -n 2 = %.2f (target 2.5 at most), -r / gawk = %.2f (target below 1)\n", p / pl, r / ll, r / g }'

# The encodings: the CR LF text as UTF-16 LE (with its byte-order mark) and read as
# Windows-1252, and the UTF-8 text as UTF-16 LE, each against the UTF-8 join of the same text,
# by the medians of CPU time (user and system) over interleaved runs: the conversions run on a
# thread of their own beside the join.
utf16=$data/text-crlf-utf16.txt mixed16=$data/text-utf8-utf16.txt
[ -f "$utf16" ] || { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$crlf"; } > "$utf16"
[ -f "$mixed16" ] || { printf '\377\376'; iconv -f UTF-8 -t UTF-16LE "$utf8"; } > "$mixed16"
declare -A cpu
cpu_run() {  # name command...: one run's CPU time, in milliseconds
  local name=$1
  shift
  sync  # no run pays for the writeback of the one before
  cpu[$name]+="$({ /usr/bin/time -f '%U %S' "$@" > "$out"; } 2>&1 | tail -1 |
    awk '{ printf "%d", ($1 + $2) * 1000 }') "
}
cat "$utf16" "$mixed16" > /dev/null
for ((i = 0; i < runs; i++)); do
  cpu_run utf8 build/plaitrex-join -n 2 -o - "$crlf"
  cpu_run utf16 build/plaitrex-join -n 2 -o - "$utf16"
  cpu_run cp1252 build/plaitrex-join -n 2 -e windows-1252 -o - "$crlf"
  cpu_run mixed8 build/plaitrex-join -n 2 -o - "$utf8"
  cpu_run mixed16 build/plaitrex-join -n 2 -o - "$mixed16"
done
# shellcheck disable=SC2086
e8=$(median ${cpu[utf8]}) e16=$(median ${cpu[utf16]}) ecp=$(median ${cpu[cp1252]})
# shellcheck disable=SC2086
m8=$(median ${cpu[mixed8]}) m16=$(median ${cpu[mixed16]})
echo "  encodings, CPU ms: UTF-8 $e8, UTF-16 LE $e16, Windows-1252 $ecp; UTF-8 text $m8, as UTF-16 LE $m16"
awk -v a="$e8" -v b="$e16" -v c="$ecp" -v m="$m8" -v n="$m16" 'BEGIN {
  printf "  UTF-16 LE / UTF-8 = %.2f (target 3.0 at most), Windows-1252 / UTF-8 = %.2f (target 2.0 at most); on the UTF-8 text %.2f\n", b / a, c / a, n / m }'

# One line of 300 MB between two short ones: what each rule takes of time and memory on it.
long=$data/text-long-line.txt
[ -f "$long" ] || { printf 'first\n'; head -c 300000000 /dev/zero | tr '\0' a; printf '\nnext\n'; } > "$long"
cat "$long" > /dev/null
echo "  one line of 300 MB (time, peak resident):"
for rule in "-n 2" "-p" "-r ^x" "--csv"; do
  # shellcheck disable=SC2086  # the rule's words
  used=$({ /usr/bin/time -f "%e s  %M KiB" build/plaitrex-join $rule -o - "$long" > /dev/null; } 2>&1)
  printf '    %-7s %s\n' "$rule" "$used"
done

# Against the physical limits, each row a ratio of medians over interleaved runs, with each
# side's spread (lowest-highest, ms), the output to a file on the disk:
#   - -n 2 --lf -s against dd bs=1M copying the same file, and against paste;
#   - -w 24 on the UTF-8 text (Latin accents and CJK among the letters) against the same on
#     its ASCII twin, each byte above 127 made an x: the same lines of the same byte lengths;
#   - the UTF-16 LE join against the UTF-8 join of the same mixed text (above: by CPU time);
#   - --csv -n 2 on a line of 100 MB: peak memory;
#   - the window's load of 1.5 GB of short lines against allocating the file's size and reading
#     it in 4 MiB pieces (bench/load_road.cpp).
twin=$data/text-utf8-ascii-twin.txt
[ -f "$twin" ] || LC_ALL=C tr '\200-\377' 'x' < "$utf8" > "$twin"
cat "$lf" "$utf8" "$twin" > /dev/null
unset times
declare -A times
for ((i = 0; i < runs; i++)); do
  run copyJoin build/plaitrex-join -n 2 --lf -s -o - "$lf"
  run dd dd if="$lf" bs=1M status=none
  run copyPaste paste -d ' ' - - < "$lf"
  run mixed build/plaitrex-join -n 2 --lf -w 24 -o - "$utf8"
  run twin build/plaitrex-join -n 2 --lf -w 24 -o - "$twin"
done
rm -f "$out"
# shellcheck disable=SC2086  # the runs' times, one word each
ratio() { awk -v a="$(median ${times[$1]})" -v b="$(median ${times[$2]})" 'BEGIN { printf "%.2f", a / b }'; }
# shellcheck disable=SC2086
{
  echo "  against the physical limits (ms, median (lowest-highest)):"
  echo "    -n 2 --lf -s $(spread ${times[copyJoin]}), dd bs=1M $(spread ${times[dd]}): $(ratio copyJoin dd) x (target 1.2 at most)"
  echo "    paste $(spread ${times[copyPaste]}): -n 2 --lf -s / paste = $(ratio copyJoin copyPaste) (target 0.25 at most)"
  echo "    -w 24 on mixed words $(spread ${times[mixed]}), on their ASCII twin $(spread ${times[twin]}): $(ratio mixed twin) x (target 1.3 at most)"
}
line100=$data/text-line-100mb.txt
[ -f "$line100" ] || { printf 'x\n'; head -c 100000000 /dev/zero | tr '\0' a; printf '\ny\n'; } > "$line100"
csv_peak=$({ /usr/bin/time -f %M build/plaitrex-join --csv -n 2 -o - "$line100" > /dev/null; } 2>&1 | tail -1)
echo "    --csv -n 2 on a line of 100 MB: peak $(mib "$csv_peak") (target below 16 MiB)"
big=$data/text-1500mb.txt
[ -f "$big" ] || build/bench/make_text 1500 "$big" /dev/null
cat "$big" > /dev/null
echo "    the window's load of 1.5 GB: $(build/bench/load_road "$big" 3) (target 1.5 x at most)"

echo
build/bench/preview_bench --benchmark_min_time=0.2
