#!/usr/bin/env bash
# The real program on the offscreen platform, ended by SIGTERM or SIGHUP as a logout or a
# shutdown ends it: the window saves its settings once, as on Exit, and the program ends with 0.
# A command-line run ended the same way saves nothing.
set -uo pipefail
program=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config QT_QPA_PLATFORM=offscreen
store=$XDG_CONFIG_HOME/Plaitrex/Plaitrex.ini
mkdir -p "$work/data" "$HOME"
printf 'a\r\nb\r\n' > "$work/data/list.txt"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# catches_term PID: the program has taken SIGTERM for itself, so its window is in use.
catches_term() {
  local caught
  caught=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$caught" ] && (( (16#$caught >> 14) & 1 ))
}

# ends_with PID CODE: waits for the program to end and checks its exit code.
ends_with() {
  local pid=$1 expected=$2 code
  timeout 20 tail --pid="$pid" -f /dev/null || { kill -9 "$pid"; fail "the program did not end"; }
  wait "$pid"; code=$?
  [ "$code" = "$expected" ] || fail "exit code $code, expected $expected"
}

for signal in TERM HUP; do
  rm -rf "$XDG_CONFIG_HOME"
  "$program" & pid=$!
  for _ in $(seq 100); do catches_term $pid && break; sleep 0.1; done
  catches_term $pid || fail "SIG$signal: the window never came up"
  kill -s $signal $pid
  ends_with $pid 0
  keys=$(grep -c '=' "$store" 2>/dev/null)
  [ "$keys" = 14 ] || fail "SIG$signal: $keys settings saved, expected 14"
  grep -q '^txtMultiLines=2$' "$store" 2>/dev/null || fail "SIG$signal: the options were not saved"
done

rm -rf "$XDG_CONFIG_HOME"
"$program" 2 "$work/data/list.txt" & pid=$!
sleep 1  # in its first message box, which nobody answers
kill -s TERM $pid
ends_with $pid 143
[ -e "$XDG_CONFIG_HOME/Plaitrex" ] && fail "a command-line run ended by SIGTERM saved settings"

[ $failures -eq 0 ] && echo "session end end to end: passed"
exit $failures
