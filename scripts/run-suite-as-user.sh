#!/usr/bin/env bash
# Runs the built test suite again as an ordinary user, made here if missing.
# Run as root, after `make test` built and ran the tree in BUILD_DIR.  The
# tests write their clips and outputs into the build folder, which is handed
# to the user; the sources and the shared test data only need to be readable.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
user=${VISTEREON_TEST_USER:-vistereon-ci}
if [ "$(id -u)" != 0 ]; then
  echo "run-suite-as-user: run as root (it makes the user and hands it the build folder)" >&2
  exit 2
fi
if ! id "$user" > /dev/null 2>&1; then
  useradd --create-home --shell /bin/bash "$user"
fi
home=$(getent passwd "$user" | cut -d: -f6)
# The user must be able to reach the checkout and the shared test data beside
# it: give the folders on the way the search (x) right they lack, nothing more.
for target in "$PWD" "$(cd .. && pwd)/shared"; do
  dir=$target
  while [ "$dir" != "/" ] && [ -e "$dir" ]; do
    if ! runuser -u "$user" -- test -x "$dir"; then
      echo "run-suite-as-user: letting $user pass through $dir"
      chmod o+x "$dir"
    fi
    dir=$(dirname "$dir")
  done
done
chown -R "$user" "$build"
runuser -u "$user" -- env HOME="$home" USER="$user" LOGNAME="$user" make check BUILD_DIR="$build"
