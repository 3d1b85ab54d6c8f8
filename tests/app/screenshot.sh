#!/bin/sh
# Takes the pictures of the program that docs/ shows, under a virtual display
# with the splash pair in the panes:
#   docs/screenshot-main.png          the main window
#   docs/screenshot-preview-save.png  File > Preview and Save
#   docs/screenshot-prompt.png        Manual > Align Horizontally asking for its offset
#   usage: tests/app/screenshot.sh [build-folder]    (run from the repository root)
# Needs xvfb-run, xdotool and ImageMagick's import. The Manual toolbar button
# is clicked where it sits on a 1200 x 760 screen with the default window size.
set -eu
build=${1:-build}
docs=$(pwd)/docs
exec xvfb-run -a -s "-screen 0 1200x760x24" sh -c '
  build=$0 docs=$1
  "$build/vistereon" debug >/dev/null 2>&1 &
  pid=$!
  sleep 4
  import -window root "$docs/screenshot-main.png"

  xdotool key alt+f
  sleep 0.5
  xdotool key p
  sleep 2
  preview=$(xdotool search --onlyvisible --name "^Preview and Save\$" | head -1)
  import -window "$preview" "$docs/screenshot-preview-save.png"
  xdotool windowunmap "$preview"
  sleep 1

  xdotool mousemove 392 55 click 1
  sleep 1
  xdotool key Down Return
  sleep 1
  xdotool mousemove 1190 750
  sleep 1
  # The prompt: the small window titled like the main one.
  for id in $(xdotool search --onlyvisible --name "^Vistereon\$"); do
    size=$(xdotool getwindowgeometry "$id" | sed -n "s/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p")
    set -- $size
    if [ "$1" -lt 600 ] && [ "$2" -gt 60 ]; then import -window "$id" "$docs/screenshot-prompt.png"; fi
  done
  kill $pid
  wait $pid
' "$build" "$docs"
