#!/usr/bin/env bash
# Configures and builds into build/ (or $QV_BUILD_DIR). Arguments go to the
# configure step. With QV_BUILD_TARGETS set ("quorvelstange qvdemo") only
# those targets and what they need are built; otherwise everything, tests and
# benchmarks included.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QV_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
TARGETS=()
if [ -n "${QV_BUILD_TARGETS:-}" ]; then
  read -r -a names <<<"$QV_BUILD_TARGETS"
  TARGETS=(--target "${names[@]}")
fi
cmake --build "$BUILD_DIR" -j"$(nproc)" "${TARGETS[@]}"
