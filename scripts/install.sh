#!/usr/bin/env bash
# Lays out the install tree: bash scripts/install.sh [BUILD_DIR [ROOT]].
# The demo account set is installed only where none is (an existing
# Server/Data/Demo.QDB with what the user entered stays); a kept one is brought
# up to the build's template by the server's own upgrade (qxServer /u), like
# any account set.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-${QX_BUILD_DIR:-build}}
ROOT=${2:-${QX_INSTALL_ROOT:-$PWD/install}}
kept=0
[ -f "$ROOT/Server/Data/Demo.QDB" ] && kept=1
cmake --install "$BUILD_DIR" --prefix "$ROOT" >/dev/null
if [ "$kept" = 1 ]; then
  echo "保留已有的演示账套 $ROOT/Server/Data/Demo.QDB，按本次的模板升级"
  "$ROOT/Server/qxServer" /u || echo "演示账套没有升级（服务器正在运行？停止后运行 $ROOT/Server/qxServer /u）" >&2
fi
