#!/usr/bin/env bash
# Renders the window under a virtual display: as a first start shows it (default settings),
# into docs/screenshot.png, and after appending a join of a large text (30 million lines), into
# docs/screenshot-large-join.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xvfb xauth imagemagick xdotool
scripts/build.sh > /dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  build/plaitrex & program=$!
  sleep 3
  import -window root "$HOME/screen.png"
  kill $program'
# The window stands alone on a black screen: cut the black away.
convert "$home/screen.png" -trim +repage docs/screenshot.png
echo "docs/screenshot.png"

mkdir -p "$home/data" "$XDG_CONFIG_HOME/Plaitrex"
(yes $'line\r' || true) | head -n 30000000 > "$home/data/large.txt"
printf '[Settings]\nchkAppendFile=1\nPath=%s\n' "$home/data" > "$XDG_CONFIG_HOME/Plaitrex/Plaitrex.ini"
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  build/plaitrex & program=$!
  window=$(timeout 20 xdotool search --sync --name "^Plaitrex - ")
  xdotool windowfocus --sync "$window" key alt+f i
  dialog=$(timeout 20 xdotool search --sync --name "^MultiLine File Dialog$")
  xdotool windowfocus --sync "$dialog" type "$HOME/data/large.txt"
  xdotool key Return
  sleep 3
  # Join Lines, in the top right of the window, under the menu bar
  xdotool mousemove --window "$window" 520 50 click 1
  sleep 8
  import -window root "$HOME/joined.png"
  kill $program'
convert "$home/joined.png" -trim +repage docs/screenshot-large-join.png
echo "docs/screenshot-large-join.png"
