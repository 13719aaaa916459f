#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Safe to run again:
# packages already present are skipped.
set -euo pipefail

# What the build needs (the restore tool's tree takes its font from fonts-wqy-microhei, and
# it gives fontconfig a configuration of its own when root runs it).
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config git lld
  firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
  zlib1g-dev libssl-dev openssl libpugixml-dev libexpat1-dev libasio-dev libcpp-httplib-dev
  libspdlog-dev libxlsxwriter-dev libminizip-dev libgsf-1-dev libboost-dev
  qt6-base-dev libgl-dev libgtest-dev libgmock-dev qt6-charts-dev libqt6opengl6-dev libxkbcommon-dev libfontconfig-dev
  unixodbc-dev
  fonts-wqy-microhei
)
# What the programs and the tests use besides: translations, fonts, the display, the
# other database servers and their drivers, the readers of what the tests write.
RUN_PACKAGES=(
  qt6-translations-l10n poppler-utils python3-openpyxl python3-xlwt python3-xlrd
  unzip xvfb xauth xdotool odbc-postgresql odbc-mariadb postgresql-15 mariadb-server
  systemd
)
# setup.sh [list] [build|run]: one group, or both; with "list" the missing packages are
# only named, nothing is installed.
list=
if [ "${1:-}" = list ]; then
  list=1
  shift
fi
case "${1:-all}" in
  build) PACKAGES=("${BUILD_PACKAGES[@]}") ;;
  run) PACKAGES=("${RUN_PACKAGES[@]}") ;;
  all) PACKAGES=("${BUILD_PACKAGES[@]}" "${RUN_PACKAGES[@]}") ;;
  *) echo "usage: setup.sh [list] [build|run]" >&2; exit 2 ;;
esac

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
if [ -n "$list" ]; then
  echo "setup: to be installed (${1:-all}): ${missing[*]}"
  exit 0
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
