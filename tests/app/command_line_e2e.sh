#!/usr/bin/env bash
# The real program started with a count and a path on a virtual display, its boxes answered
# with the keyboard as a person would: it must write the expected bytes and exit as promised,
# and save no settings.
set -uo pipefail
program=$1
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

"$program" 1 "$work/data/missing.txt" & pid=$!
answer "Plaitrex" Return
answer "Plaitrex Command line file does not exist" Escape
finish $pid 2

# The command text is the arguments as typed, joined with spaces: words that Qt would take as
# its own options are parts of the path, and Qt acts on none of them. The path is given
# unquoted, one argument a word.
for folder in "my -style x" "a -geometry 1x1 -reverse b"; do
  mkdir -p "$work/$folder"
  printf 'a\r\nb\r\nc\r\n' > "$work/$folder/list.txt"
  # shellcheck disable=SC2086
  "$program" 2 $work/$folder/list.txt & pid=$!
  answer "Plaitrex" Return
  finish $pid 0
  [ -f "$work/$folder/listMerge2.txt" ] || fail "'$folder/list.txt' was not merged"
done

[ -e "$XDG_CONFIG_HOME/Plaitrex" ] && fail "a command-line run saved settings"
[ $failures -eq 0 ] && echo "command line end to end: passed"
exit $failures
