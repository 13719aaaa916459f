#!/usr/bin/env bash
# Set-up, build and every test: what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh build
# The packages only the programs and tests use are installed while the build runs;
# first, where sudo would ask for a password. Which ones is said before they are.
setup_log=$(mktemp)
setup_pid=
if [ "$(id -u)" -ne 0 ] && ! sudo -n true 2>/dev/null; then
  bash scripts/setup.sh run
else
  bash scripts/setup.sh list run
  bash scripts/setup.sh run >"$setup_log" 2>&1 &
  setup_pid=$!
fi
build_rc=0
bash scripts/build.sh || build_rc=$?
setup_rc=0
[ -z "$setup_pid" ] || wait "$setup_pid" || setup_rc=$?
cat "$setup_log"
rm -f "$setup_log"
[ "$build_rc" -eq 0 ] || exit "$build_rc"
[ "$setup_rc" -eq 0 ] || exit "$setup_rc"
BUILD_DIR=${QX_BUILD_DIR:-build}
scripts="$(pwd)/scripts"
cd "$BUILD_DIR"
# Each test runs once: a test that fails now and then is a fault to find. The programs
# run as they ship: nothing is preloaded into them.
# Every process the tests start carries this run's mark; none may be left running.
mark="QX_TEST_RUN=$$-$(date +%s%N)"
# What several test programs start from, made once for the run: the first data folders of
# the PostgreSQL and MariaDB servers (tests/support/qxSqlServers.cpp), the upgrade whose
# points the killed-upgrade tests share out (tests/Server/ServerUpgradeTest.cpp).
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
chmod 755 "$cache"
# On a build's first run CTest has no timings: the slowest tests are named to it, so
# they start first and none of them is left running alone at the end.
costs=Testing/Temporary/CTestCostData.txt
if [ ! -e "$costs" ]; then
  mkdir -p Testing/Temporary
  sed -n 's/^\([^# ][^ ]*\) \([0-9][0-9]*\)$/\1 1 \2/p' "$scripts/../tests/ctest-costs.txt" > "$costs"
fi
rc=0
env "$mark" QX_TEST_CACHE="$cache" ctest --output-on-failure -j "${QX_JOBS:-$(nproc)}" --timeout 600 || rc=$?
bash "$scripts/check-leftovers.sh" "$mark" . || rc=1
exit "$rc"
