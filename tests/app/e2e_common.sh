# Sourced by the end-to-end scripts: a private home and data folder for the real program,
# removed at the end, and the helpers that count failures and wait for the program to end.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config
mkdir -p "$work/data" "$HOME"
printf 'a\r\nb\r\nc\r\nd\r\n' > "$work/data/list.txt"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# finish PID EXPECTED-CODE: waits for the program to end and checks its exit code.
finish() {
  local pid=$1 expected=$2 code
  timeout 20 tail --pid="$pid" -f /dev/null || { kill -9 "$pid"; fail "the program did not end"; }
  wait "$pid"; code=$?
  [ "$code" = "$expected" ] || fail "exit code $code, expected $expected"
}
