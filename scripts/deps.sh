#!/bin/sh
# Installs the Debian packages the build needs when run as root; otherwise
# prints the apt-get line to run.  Usage: scripts/deps.sh [extra packages...]
set -e
need="cmake make g++ libgtest-dev libbenchmark-dev pkg-config libpng-dev libjpeg-dev libstb-dev $*"
missing=""
for p in $need; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
else
  echo "Missing packages:$missing" >&2
  echo "Install them with: sudo apt-get install -y$missing" >&2
  exit 1
fi
