#!/bin/sh
# Takes a picture of the main window with the splash pair under a virtual
# display and stores it as docs/screenshot-main.png.
#   usage: tests/app/screenshot.sh [build-folder]    (run from the repository root)
set -eu
build=${1:-build}
out=$(pwd)/docs/screenshot-main.png
exec xvfb-run -a -s "-screen 0 1200x760x24" sh -c '
  "$0/vistereon" debug >/dev/null 2>&1 &
  pid=$!
  sleep 4
  import -window root "$1"
  kill $pid
' "$build" "$out"
