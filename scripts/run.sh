#!/usr/bin/env bash
# Set-up, build, lay out the install tree (scripts/install.sh: an existing demo
# account set is kept and upgraded) and start the system on the embedded demo
# account set. With a display: the server runs in the background (daemon
# mode) and the client qxClient opens on the demo account set; closing the client
# stops the server. Without a display: the server alone in the foreground
# (Ctrl-C or SIGTERM stops it). Extra arguments go to qxServer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${QX_BUILD_DIR:-build}
ROOT=${QX_INSTALL_ROOT:-$PWD/install}
bash scripts/install.sh "$BUILD_DIR" "$ROOT"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Installed into $ROOT; starting $ROOT/Server/qxServer (remoting port 7798, assist HTTP port 7796)"
  exec "$ROOT/Server/qxServer" "$@"
fi
echo "Installed into $ROOT; starting $ROOT/Server/qxServer in the background and the client $ROOT/Client/qxClient"
"$ROOT/Server/qxServer" --daemon "$@" &
SERVER=$!
trap 'kill "$SERVER" 2>/dev/null; wait "$SERVER" 2>/dev/null || true' EXIT
for _ in $(seq 1 120); do
  (exec 3<>/dev/tcp/127.0.0.1/7798) 2>/dev/null && break
  kill -0 "$SERVER" 2>/dev/null || { echo "qxServer ended before it listened" >&2; exit 1; }
  sleep 0.5
done
QX_INSTALL_ROOT="$ROOT" bash scripts/run-client.sh
