#!/usr/bin/env bash
# Set-up, build and every test: what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${QX_BUILD_DIR:-build}
cd "$BUILD_DIR"
# Each test runs once: a test that fails now and then is a fault to find.
ctest --output-on-failure -j "${QX_JOBS:-$(nproc)}" --timeout 600
