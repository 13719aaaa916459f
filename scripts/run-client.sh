#!/usr/bin/env bash
# Starts the client qxClient from the install tree against the running demo
# server (127.0.0.1, remoting port 7798, assist port 7796, account set "演示账套";
# the administrator with an empty password is chosen). Needs a display.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=${QX_INSTALL_ROOT:-$PWD/install}
CLIENT="$ROOT/Client"
if [ ! -x "$CLIENT/qxClient" ]; then
  echo "run-client: $CLIENT/qxClient is not installed; run scripts/run.sh first" >&2
  exit 1
fi
mkdir -p "$CLIENT/Config"
if [ ! -f "$CLIENT/Config/qxClient.xml" ]; then
  cat > "$CLIENT/Config/qxClient.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<qxClient><CommonConfig><UserId>0</UserId><Server>${QX_SERVER:-127.0.0.1}</Server><Port>${QX_PORT:-7798}</Port><AssistPort>${QX_ASSIST_PORT:-7796}</AssistPort><ProfileName>演示账套</ProfileName></CommonConfig></qxClient>
XML
fi
exec "$CLIENT/qxClient" "$@"
