#!/usr/bin/env bash
# The real program as a screen reader meets it: started on a private session bus with the
# accessibility bridge on, a file loaded, and its tree read through AT-SPI by
# screen_reader_check.py; then started again to join into a FIFO that holds the write, cancelled.
# Run under xvfb-run and dbus-run-session.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
mkdir -p "$HOME"
printf 'a\nb\n' > "$work/list.txt"
"$program" --open "$work/list.txt" & pid=$!
/usr/bin/python3 "$(dirname "$0")/screen_reader_check.py" "$work/list.txt"; code=$?
kill "$pid"
wait "$pid"
seq 1 200000 > "$work/long.txt"
mkfifo "$work/held"
sleep 120 < "$work/held" & reader=$!  # holds the FIFO open and reads nothing
"$program" --open "$work/long.txt" & pid=$!
/usr/bin/python3 "$(dirname "$0")/screen_reader_check.py" --cancel "$work/held" || code=1
kill "$pid" "$reader"
wait "$pid"
[ $code -eq 0 ] && echo "screen reader check: passed"
exit $code
