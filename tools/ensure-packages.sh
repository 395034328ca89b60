#!/bin/sh
# Installs those of the Debian packages named on the command line that are not
# installed yet (apt-get, with sudo unless run as root).
#   tools/ensure-packages.sh PACKAGE...
set -eu
missing=""
for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
[ -n "$missing" ] || exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update
# shellcheck disable=SC2086 # the list of packages
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends $missing
