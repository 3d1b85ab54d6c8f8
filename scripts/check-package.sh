#!/usr/bin/env bash
# Checks a built Debian package without installing it on this machine:
#   scripts/check-package.sh build/package/vistereon_VERSION_ARCH.deb
# - its control data declares the libraries and GStreamer elements it needs;
# - apt can resolve those dependencies here (a simulated install, nothing is
#   changed), which on a fresh Debian 12 is what `apt install ./FILE.deb` does;
# - its files, unpacked into a temporary folder, hold the programs, libraries,
#   data and desktop files, and the unpacked CLI runs from another folder.
set -euo pipefail
deb=$(readlink -f "$1")
testdata=$(cd "$(dirname "$0")/../.." && pwd)/shared/testdata/real
fail() { echo "check-package: $*" >&2; exit 1; }

info=$(dpkg-deb -I "$deb")
depends=$(sed -n 's/^ Depends: //p' <<<"$info")
echo "Depends: $depends"
for needed in libgtk2.0-0 libavcodec libavformat libgstreamer1.0-0 libsdl2 libtbb libglut \
              gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav; do
  grep -q "$needed" <<<"$depends" || fail "Depends lacks $needed"
done

if command -v apt-get >/dev/null && [ "$(id -u)" -eq 0 ]; then
  apt-get install --simulate -q "$deb" >/tmp/check-package-apt.$$ 2>&1 ||
    { cat /tmp/check-package-apt.$$; rm -f /tmp/check-package-apt.$$; fail "apt cannot resolve the dependencies"; }
  rm -f /tmp/check-package-apt.$$
  echo "apt resolves the dependencies"
fi

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root/pkg"
for f in usr/bin/vistereon usr/bin/vistereon-cli usr/lib/vistereon/libravelin.so \
         usr/lib/vistereon/libvireodec.so usr/lib/vistereon/libvireoenc.so \
         usr/share/vistereon/graphics/vistereon.builder usr/share/vistereon/help/index.html \
         usr/share/vistereon/help/screens/frmMain.png \
         usr/share/applications/org.vistereon.Vistereon.desktop \
         usr/share/metainfo/org.vistereon.Vistereon.metainfo.xml \
         usr/share/icons/hicolor/48x48/apps/vistereon.png usr/share/man/man1/vistereon-cli.1 \
         usr/share/bash-completion/completions/vistereon-cli; do
  [ -f "$root/pkg/$f" ] || fail "the package lacks /$f"
done
mkdir "$root/elsewhere"
cd "$root/elsewhere"
env -u LD_LIBRARY_PATH "$root/pkg/usr/bin/vistereon-cli" formats >/dev/null || fail "the unpacked CLI does not run"
env -u LD_LIBRARY_PATH "$root/pkg/usr/bin/vistereon-cli" encoders >/dev/null || fail "the AV writer library does not load"
if [ -f "$testdata/cones_left.png" ]; then
  env -u LD_LIBRARY_PATH "$root/pkg/usr/bin/vistereon-cli" combine "$testdata/cones_left.png" \
    "$testdata/cones_right.png" anaglyph.jpg --to colour-anaglyph || fail "the unpacked CLI cannot combine a pair"
fi
echo "check-package: $(basename "$deb") is sound"
