#!/bin/sh
# Takes the pictures of every window that the help shows, into
# BUILD/help/screens/, by running the help's screenshot test (tests/app,
# HelpScreens.*) under a virtual display when none is set:
#   scripts/take-help-screens.sh [build-folder]
set -eu
build=$(cd "${1:-build}" && pwd)
test_app="$build/test_app"
if [ ! -x "$test_app" ]; then
  echo "take-help-screens: $test_app is not built (configure with VISTEREON_TESTS=ON)" >&2
  exit 1
fi
cd "$build"
export SDL_AUDIODRIVER=dummy
if [ -n "${DISPLAY:-}" ]; then
  exec "$test_app" --gtest_filter='HelpScreens.*'
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$test_app" --gtest_filter='HelpScreens.*'
