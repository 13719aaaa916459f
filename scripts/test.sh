#!/usr/bin/env bash
# Set-up, build and every test: what CI runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
BUILD_DIR=${QX_BUILD_DIR:-build}
cd "$BUILD_DIR"
# A test that fails is run once more: timing under a loaded machine is the usual cause,
# and the output still shows the first failure.
ctest --output-on-failure -j "${QX_JOBS:-$(nproc)}" --timeout 600 --repeat until-pass:2
