#!/bin/sh
# The Windows suite: zelwerk3.dll and the export tests cross-built with
# mingw-w64 (i686), the tests run under Wine against its GDI.  Installs Wine
# and mingw-w64 when run as root; without them (and without root) it prints
# one SKIPPED line and succeeds.
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-4}

if ! scripts/deps.sh --wine; then
  echo "SKIPPED: Windows suite (Wine and mingw-w64 are not installed; run as root, or see the apt-get line above)"
  exit 0
fi
start=$(date +%s)

cmake --preset win32
cmake --build --preset win32 -j "$JOBS"

# A throwaway 32-bit prefix under the build tree, no display (nothing modal
# can block), Wine's own chatter silenced.
WINEPREFIX=$(pwd)/build/win32/wineprefix
WINEARCH=win32
WINEDEBUG=-all
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
unset DISPLAY
rm -rf "$WINEPREFIX" && mkdir -p "$WINEPREFIX"
# Only this prefix's server is ended, and the prefix (some 600 MB) removed.
trap 'wineserver -k 2>/dev/null || true; rm -rf "$WINEPREFIX"' EXIT
# A persistent server and a booted prefix before ctest: otherwise the
# services Wine starts on first use hold ctest's output pipe open and every
# test waits for them.
wineserver -p
wineboot -i >/dev/null 2>&1
boot=$(date +%s)

ctest --preset win32
end=$(date +%s)
echo "Windows suite passed: build $((boot - start)) s including prefix boot, tests $((end - boot)) s."
