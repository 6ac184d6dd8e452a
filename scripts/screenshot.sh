#!/usr/bin/env bash
# Renders the window as a first start shows it (default settings) under a virtual display,
# into docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh xvfb xauth imagemagick
scripts/build.sh > /dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home XDG_CONFIG_HOME=$home/.config xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  build/plaitrex & program=$!
  sleep 3
  import -window root "$0/screen.png"
  kill $program' "$home"
# The window stands alone on a black screen: cut the black away.
convert "$home/screen.png" -trim +repage docs/screenshot.png
echo "docs/screenshot.png"
