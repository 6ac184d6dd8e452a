#!/usr/bin/env bash
# The real program started with a count and a path on a virtual display, its boxes answered
# with the keyboard as a person would: it must write the expected bytes and exit as promised,
# and save no settings.
set -uo pipefail
program=$1
failing_write=$2  # stand-ins for write(2), for a file system without O_TMPFILE and for
no_tmpfile=$3     # a slow flush
failing_sync=$4
version=$5        # the project's
source "$(dirname "$0")/e2e_common.sh"

# answer TITLE KEY: waits for the box titled TITLE and presses KEY in it.
answer() {
  local box
  box=$(timeout 20 xdotool search --sync --name "^$1\$" | head -1)
  [ -n "$box" ] || { fail "no box titled '$1'"; return; }
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key --clearmodifiers "$2"
}

"$program" 3 "$work/data/list.txt" & pid=$!
answer "Plaitrex" Return
finish $pid 0
[ "$(od -An -c "$work/data/listMerge3.txt" 2>/dev/null | tr -s ' ')" = "$(printf 'a b c\r\nd  \r\n' | od -An -c | tr -s ' ')" ] ||
  fail "listMerge3.txt does not hold the merged lines"

"$program" 1 "$work/data/missing.txt" 2> "$work/stderr" & pid=$!
answer "Plaitrex" Return
answer "Plaitrex Command line file does not exist" Escape
finish $pid 2
# A failure is told on stderr too, on one line; the box that shows what was found is not.
[ "$(grep '^plaitrex: ' "$work/stderr")" = "plaitrex: Plaitrex Command line file does not exist: $work/data/missing.txt  Note: Command line: Multi-Lines  space  filename with full path.  OK to first go to interactive mode, Cancel to quit back to the command line" ] ||
  fail "stderr of a missing file: $(grep '^plaitrex: ' "$work/stderr")"

mkdir -p "$work/data/folder.txt"
"$program" 2 "$work/data/folder.txt" 2> "$work/stderr" & pid=$!
answer "Plaitrex" Return
answer "Input Error" Return
finish $pid 1
[ "$(grep '^plaitrex: ' "$work/stderr")" = "plaitrex: Input Error: Is a directory Error Inputting $work/data/folder.txt" ] ||
  fail "stderr of an input error: $(grep '^plaitrex: ' "$work/stderr")"

# A reader of the output that quits makes the write fail as any other: the program reports it
# and ends with 1, not by SIGPIPE.
seq 1 300000 | sed 's/$/\r/' > "$work/data/long.txt"
mkfifo "$work/data/longMerge2.txt"
head -c 1 "$work/data/longMerge2.txt" > /dev/null &
"$program" 2 "$work/data/long.txt" 2> "$work/stderr" & pid=$!
answer "Plaitrex" Return
answer "Output Error" Return
finish $pid 1
[ "$(grep '^plaitrex: ' "$work/stderr")" = "plaitrex: Output Error: Broken pipe $work/data/longMerge2.txt (the file is incomplete)" ] ||
  fail "stderr of a reader that quit: $(grep '^plaitrex: ' "$work/stderr")"

# A run killed outright (SIGKILL, the OOM killer) while it writes leaves the old file byte for
# byte: where the new file has no name until complete, nothing else; where the file system has
# none, at most the temporary file, readable by its owner only. The write is held by a stand-in.
for road in unnamed named; do
  rm -rf "$work/kill" && mkdir "$work/kill"
  seq 1 100000 | sed 's/$/\r/' > "$work/kill/list.txt"
  printf "the user's own\r\n" > "$work/kill/listMerge2.txt"
  refused=(); [ $road = named ] && refused=(PLAITREX_NO_TMPFILE=1)
  env LD_PRELOAD="$failing_write:$no_tmpfile" PLAITREX_HOLD_WRITE=listMerge2.txt "${refused[@]}" \
    "$program" 2 "$work/kill/list.txt" & pid=$!
  answer "Plaitrex" Return
  for _ in $(seq 200); do
    ls -l /proc/$pid/fd 2>/dev/null | grep -q 'listMerge2.txt.plaitrex-\|/#.*(deleted)' && break
    sleep 0.05
  done
  mode=$(stat -c %a "$work/kill"/.listMerge2.txt.plaitrex-* 2>/dev/null)
  kill -KILL $pid
  finish $pid 137
  [ "$(cat "$work/kill/listMerge2.txt")" = "$(printf "the user's own\r\n")" ] ||
    fail "$road: a killed run changed the old file"
  left=$(find "$work/kill" -mindepth 1 | wc -l)
  if [ $road = unnamed ]; then
    [ "$left" = 2 ] || fail "$road: a killed run left $((left - 2)) files"
  else
    [ "$left" -le 3 ] || fail "$road: a killed run left $((left - 2)) files"
    [ "$mode" = 600 ] || fail "$road: the temporary file was made $mode, not 600"
  fi
done

# A signal while the new file is flushed to a slow disk (held by a stand-in) leaves the old file
# byte for byte and no other file, and the run ends by that very signal (perl tells a signal
# from an exit code, as a shell's $? cannot: 200 + the signal's number here).
mkdir "$work/sync"
printf 'a\r\nb\r\n' > "$work/sync/list.txt"
printf "the user's own\r\n" > "$work/sync/listMerge2.txt"
touch "$work/gate"
perl -e 'system @ARGV; exit($? & 127 ? 200 + ($? & 127) : $? >> 8)' \
  env LD_PRELOAD="$failing_sync" PLAITREX_HOLD_SYNC=listMerge2.txt PLAITREX_HOLD_GATE="$work/gate" \
  "$program" 2 "$work/sync/list.txt" & pid=$!
answer "Plaitrex" Return
for _ in $(seq 200); do [ -e "$work/gate.held" ] && break; sleep 0.05; done
[ -e "$work/gate.held" ] || fail "the flush was never held"
pkill -TERM -P $pid
finish $pid 215
rm -f "$work/gate"
[ "$(cat "$work/sync/listMerge2.txt")" = "$(printf "the user's own\r\n")" ] ||
  fail "a signal during the flush changed the old file"
[ "$(find "$work/sync" -mindepth 1 | wc -l)" = 2 ] || fail "a signal during the flush left a file"

# The command text is the arguments as typed, joined with spaces: words that Qt would take as
# its own options are parts of the path, and Qt acts on none of them. The path is given
# unquoted, one argument a word.
for folder in "my -style x" "a -geometry 1x1 -reverse b" "a -platform offscreen b" "café"; do
  mkdir -p "$work/$folder"
  printf 'a\r\nb\r\nc\r\n' > "$work/$folder/list.txt"
  # shellcheck disable=SC2086
  "$program" 2 $work/$folder/list.txt & pid=$!
  answer "Plaitrex" Return
  finish $pid 0
  [ -f "$work/$folder/listMerge2.txt" ] || fail "'$folder/list.txt' was not merged"
done

# A relative path is taken in the folder the program starts in; only * and ? are wildcards, so a
# name with brackets is that very file, and a Linux text is merged at its LFs.
printf 'x\ny\nz\n' > "$work/data/seq.txt"
printf 'bracket\r\n' > "$work/data/list[1].txt"
printf 'plain\r\n' > "$work/data/list1.txt"
(cd "$work/data" && exec "$program" 3 seq.txt) & pid=$!
answer "Plaitrex" Return
finish $pid 0
[ "$(cat "$work/data/seqMerge3.txt" 2>/dev/null)" = "x y z" ] || fail "seq.txt was not merged at its LFs"
"$program" 2 "$work/data/list[1].txt" & pid=$!
answer "Plaitrex" Return
finish $pid 0
[ -f "$work/data/list[1]Merge2.txt" ] && [ ! -e "$work/data/list1Merge2.txt" ] ||
  fail "list[1].txt was not the file merged"
"$program" 3 "$work/data/se?.t*" & pid=$!
answer "Plaitrex" Return
finish $pid 0

[ -e "$XDG_CONFIG_HOME/Plaitrex" ] && fail "a command-line run saved settings"

# --help and --version answer without a display and run nothing else.
help=$(env -u DISPLAY "$program" --help); code=$?
[ $code -eq 0 ] && [[ $help == *"Usage: plaitrex"*"COUNT PATH"*"--open"* ]] || fail "--help: $code $help"
[ "$(env -u DISPLAY "$program" --version)" = "plaitrex $version" ] || fail "--version"

# --open FILE shows the window with FILE loaded, named as typed in the starting folder.
(cd "$work/data" && exec "$program" --open list.txt) & pid=$!
timeout 20 xdotool search --sync --name "^Plaitrex - $work/data/list.txt\$" > /dev/null ||
  fail "--open did not show the window with list.txt loaded"
kill -TERM $pid
finish $pid 0
[ -e "$XDG_CONFIG_HOME/Plaitrex" ] || fail "the window opened by --open did not save its settings"
[ $failures -eq 0 ] && echo "command line end to end: passed"
exit $failures
