#!/usr/bin/env bash
# Builds the report tests with ThreadSanitizer in build-tsan/ and runs the
# tests of the preview's worker thread (or the gtest filter given) under it.
# Not part of CI: the build takes a while. Qt itself is not instrumented; see
# scripts/tsan.supp.
set -euo pipefail
cd "$(dirname "$0")/.."
FILTER="${1:-PreviewWorker*}"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=thread >/dev/null
cmake --build build-tsan --target test_report -j"$(nproc)"
export QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="suppressions=$PWD/scripts/tsan.supp history_size=7 die_after_fork=0 halt_on_error=1"
build-tsan/tests/test_report --gtest_filter="$FILTER"
