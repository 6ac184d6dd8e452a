#!/usr/bin/env bash
# The real program on the offscreen platform, ended by SIGTERM or SIGHUP as a logout or a
# shutdown ends it: the window saves its settings once, as on Exit, and the program ends with 0.
# A command-line run ended the same way saves nothing.
set -uo pipefail
program=$1
source "$(dirname "$0")/e2e_common.sh"
export QT_QPA_PLATFORM=offscreen
store=$XDG_CONFIG_HOME/Plaitrex/Plaitrex.ini

# catches_term PID: the program has taken SIGTERM for itself, so its window is in use.
catches_term() {
  local caught
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$caught" ] && (( (16#$caught >> 14) & 1 ))
}

for signal in TERM HUP; do
  rm -rf "$XDG_CONFIG_HOME"
  "$program" & pid=$!
  for _ in $(seq 100); do catches_term $pid && break; sleep 0.1; done
  catches_term $pid || fail "SIG$signal: the window never came up"
  kill -s $signal $pid
  finish $pid 0
  keys=$(grep -c '=' "$store" 2>/dev/null)
  [ "$keys" = 20 ] || fail "SIG$signal: $keys settings saved, expected 20"
  grep -q '^txtMultiLines=2$' "$store" 2>/dev/null || fail "SIG$signal: the options were not saved"
done

rm -rf "$XDG_CONFIG_HOME"
"$program" 2 "$work/data/list.txt" & pid=$!
sleep 1  # in its first message box, which nobody answers
kill -s TERM $pid
finish $pid 143
[ -e "$XDG_CONFIG_HOME/Plaitrex" ] && fail "a command-line run ended by SIGTERM saved settings"

[ $failures -eq 0 ] && echo "session end end to end: passed"
exit $failures
