#!/usr/bin/env bash
# Set-up, build, lay out the install tree and start the system.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${QX_BUILD_DIR:-build}
ROOT=${QX_INSTALL_ROOT:-$PWD/install}
cmake --install "$BUILD_DIR" --prefix "$ROOT" >/dev/null
echo "Installed into $ROOT:"
find "$ROOT" -maxdepth 2 | sort | sed "s|^$ROOT|  .|"
