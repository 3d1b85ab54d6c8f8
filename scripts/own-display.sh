#!/usr/bin/env bash
# Runs a command on a virtual X server of its own, so GUI tests running side
# by side never share a display: one test's pointer grab or busy server can
# then not keep another's menu from popping up or its window from drawing.
# The server picks a free display number itself (-displayfd), so parallel
# starts cannot collide.
set -uo pipefail
numberfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$numberfile" 2> /dev/null &
server=$!
cleanup() {
  kill "$server" 2> /dev/null
  wait "$server" 2> /dev/null
  rm -f "$numberfile"
}
trap cleanup EXIT
for _ in $(seq 1 1000); do
  [ -s "$numberfile" ] && break
  if ! kill -0 "$server" 2> /dev/null; then
    echo "own-display: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.01
done
number=$(head -n 1 "$numberfile")
if [ -z "$number" ]; then
  echo "own-display: Xvfb gave no display number" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
