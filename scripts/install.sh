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
  if out=$("$ROOT/Server/qxServer" /u 2>&1); then
    case "$out" in
      # The server's own word for a set at this version reads as a failure here.
      *已经是最新账套*) echo "演示账套已经是本版本的结构，无需升级，没有作任何改动" ;;
      *) [ -z "$out" ] || printf '%s\n' "$out" ;;
    esac
  else
    [ -z "$out" ] || printf '%s\n' "$out" >&2
    echo "演示账套没有升级（服务器正在运行？停止后运行 $ROOT/Server/qxServer /u）" >&2
  fi
fi
