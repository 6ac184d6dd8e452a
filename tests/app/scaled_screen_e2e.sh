#!/usr/bin/env bash
# The real program at twice the scale on a screen 1280 pixels wide, where the window's minimum
# width would run off it: the window must stand whole on the screen.
set -uo pipefail
program=$1
source "$(dirname "$0")/e2e_common.sh"

QT_SCALE_FACTOR=2 "$program" & pid=$!
window=$(timeout 20 xdotool search --sync --name "^Plaitrex - " | head -1)
[ -n "$window" ] || fail "no window"
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window")"
[ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 1024 ] && [ "$X" -ge 0 ] ||
  fail "the window ($WIDTH x $HEIGHT at $X,$Y) runs off the 1280 x 1024 screen"
kill -TERM $pid
finish $pid 0
[ $failures -eq 0 ] && echo "scaled screen end to end: passed"
exit $failures
