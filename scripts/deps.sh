#!/bin/sh
# Installs the Debian packages the build needs when run as root; otherwise
# prints the apt-get line to run.
#   scripts/deps.sh [extra packages...]   the native build
#   scripts/deps.sh --wine                the Windows cross build and Wine
#                                         (32-bit); exits 1 when they are
#                                         missing and cannot be installed
set -e
export DEBIAN_FRONTEND=noninteractive

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

if [ "${1:-}" = "--wine" ]; then
  # wine32 lives in the i386 architecture; wine64 is not needed (the DLL and
  # the test host are 32-bit).  The -posix compilers come with both variants.
  need="wine wine32:i386 g++-mingw-w64-i686-posix g++-mingw-w64-i686"
  missing=""
  for p in $need; do installed "$p" || missing="$missing $p"; done
  if [ -z "$missing" ]; then exit 0; fi
  if [ "$(id -u)" != 0 ]; then
    echo "Missing packages for the Windows suite:$missing" >&2
    echo "Install them with: sudo dpkg --add-architecture i386 && sudo apt-get update &&" \
         "sudo apt-get install -y --no-install-recommends$missing" >&2
    exit 1
  fi
  echo "Installing:$missing"
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  apt-get update -qq
  # The i386 libraries must match their amd64 twins, so apt may upgrade
  # some amd64 libraries along the way.
  apt-get install -y -qq --no-install-recommends $missing
  exit 0
fi

need="cmake make g++ libgtest-dev libbenchmark-dev pkg-config libpng-dev libjpeg-dev libstb-dev $*"
missing=""
for p in $need; do installed "$p" || missing="$missing $p"; done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "Missing packages:$missing" >&2
  echo "Install them with: sudo apt-get install -y$missing" >&2
  exit 1
fi
