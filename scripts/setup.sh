#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# packages already present are skipped.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git lld
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  zlib1g-dev libssl-dev openssl libpugixml-dev libexpat1-dev libasio-dev libcpp-httplib-dev
  libspdlog-dev libxlsxwriter-dev libminizip-dev libgsf-1-dev python3-openpyxl python3-xlwt python3-xlrd libboost-dev
  qt6-base-dev qt6-translations-l10n libgl-dev libgtest-dev libgmock-dev fonts-wqy-microhei poppler-utils
  xvfb xauth xdotool qt6-charts-dev libqt6opengl6-dev libxkbcommon-dev
  unixodbc-dev odbc-postgresql odbc-mariadb postgresql-15 mariadb-server
  systemd
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
