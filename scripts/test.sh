#!/usr/bin/env bash
# Installs the dependencies, builds and runs every test headless: the
# expression fuzzer first, then the test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${QV_BUILD_DIR:-build}"
export QT_QPA_PLATFORM=offscreen
if [ -x scripts/fuzz.sh ]; then bash scripts/fuzz.sh; fi
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 300
