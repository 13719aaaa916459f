#!/usr/bin/env bash
# Builds a scratch account-set database from db/ with isql and stops at the
# first failing statement: db/schema/*.sql and the report families'
# declarations db/schema/*.families (made into SQL by qxMakeDb --expand; the
# tool is $QXMAKEDB, else the build's), then db/demo/*.sql, in name order.
# Usage: scripts/check-db.sh [scratch-folder [extra.sql ...]]
# Extra files (checks) run after db/ against the same database. With
# QX_KEEP_DB=1 the scratch database is left in place for inspection.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
isql="${ISQL:-$(command -v isql-fb || command -v isql || true)}"
if [ -z "$isql" ]; then
  echo "check-db: isql-fb not found (package firebird3.0-utils)" >&2
  exit 2
fi

work="${1:-}"
[ $# -gt 0 ] && shift
extra=()
for e in "$@"; do extra+=("$(realpath "$e")"); done
own_work=0
if [ -z "$work" ]; then
  work="$(mktemp -d)"
  own_work=1
fi
mkdir -p "$work"
db="$work/check-db.fdb"
rm -f "$db"
# isql runs the embedded engine: a lock folder of this run, never the engine's machine-wide default.
own_lock=""
if [ -z "${FIREBIRD_LOCK:-}" ]; then
  own_lock="$(mktemp -d "${TMPDIR:-/tmp}/qx-fblock-XXXXXX")"
  export FIREBIRD_LOCK="$own_lock"
fi
cleanup() {
  [ -n "$own_lock" ] && rm -rf "$own_lock"
  [ "${QX_KEEP_DB:-0}" = 1 ] && return
  rm -f "$db" "$work/check-db-all.sql" "$work"/*.families.sql
  if [ "$own_work" = 1 ]; then rmdir "$work" 2>/dev/null || true; fi
}
trap cleanup EXIT

printf "CREATE DATABASE '%s' USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET GB_2312;\n" "$db" \
  | "$isql" -q -ch UTF8
# A scratch file: its commits (one per DDL statement) need not wait for the disk.
gfix="${GFIX:-$(dirname "$isql")/gfix}"
[ -x "$gfix" ] && "$gfix" -write async -user SYSDBA "$db"

# One isql run reads every file through INPUT, so the engine starts once;
# -b stops at the first failing statement and isql names its file and line.
master="$work/check-db-all.sql"
: > "$master"
count=0
tool="${QXMAKEDB:-$here/build/db/qxMakeDb}"
for f in $(LC_ALL=C ls -1 "$here"/db/schema/*.sql "$here"/db/schema/*.families 2>/dev/null | LC_ALL=C sort) \
         "$here"/db/demo/*.sql "${extra[@]}"; do
  [ -e "$f" ] || continue
  if [ "${f##*.}" = families ]; then
    if [ ! -x "$tool" ]; then
      echo "check-db: $f needs qxMakeDb to be made into SQL (set QXMAKEDB)" >&2
      exit 2
    fi
    "$tool" --expand "$f" > "$work/$(basename "$f").sql"
    f="$work/$(basename "$f").sql"
  fi
  printf "INPUT '%s';\n" "$f" >> "$master"
  count=$((count + 1))
done
if ! out="$("$isql" -q -b -ch UTF8 -user SYSDBA "$db" -i "$master" 2>&1)" \
   || grep -q -E "Statement failed|SQLSTATE" <<<"$out"; then
  echo "check-db: FAILED" >&2
  echo "$out" >&2
  exit 1
fi
rm -f "$master"

summary="$("$isql" -q -ch UTF8 -user SYSDBA "$db" <<'SQL'
SET HEADING OFF;
SELECT 'tables ' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NULL;
SELECT 'views ' || COUNT(*) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 AND RDB$VIEW_BLR IS NOT NULL;
SELECT 'procedures ' || COUNT(*) FROM RDB$PROCEDURES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SELECT 'functions ' || COUNT(*) FROM RDB$FUNCTIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SELECT 'generators ' || COUNT(*) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0;
SQL
)"
echo "check-db: $count files passed;" $(echo "$summary" | tr -s ' \n' ' ')
