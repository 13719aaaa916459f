#!/usr/bin/env bash
# Set-up, build and every test: what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${QX_BUILD_DIR:-build}
scripts="$(pwd)/scripts"
cd "$BUILD_DIR"
# Each test runs once: a test that fails now and then is a fault to find.
# Every process the tests start carries this run's mark; none may be left running.
mark="QX_TEST_RUN=$$-$(date +%s%N)"
rc=0
env "$mark" ctest --output-on-failure -j "${QX_JOBS:-$(nproc)}" --timeout 600 || rc=$?
bash "$scripts/check-leftovers.sh" "$mark" . || rc=1
exit "$rc"
