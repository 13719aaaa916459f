#!/usr/bin/env bash
# Set-up, build, lay out the install tree and start the server in the foreground
# on the embedded demo account set (Ctrl-C or SIGTERM stops it). Window mode when
# a display is there, daemon mode otherwise. Extra arguments go to qxServer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${QX_BUILD_DIR:-build}
ROOT=${QX_INSTALL_ROOT:-$PWD/install}
cmake --install "$BUILD_DIR" --prefix "$ROOT" >/dev/null
echo "Installed into $ROOT; starting $ROOT/Server/qxServer (remoting port 7798, assist HTTP port 7796)"
exec "$ROOT/Server/qxServer" "$@"
