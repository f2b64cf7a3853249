#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder and runs
# each for QV_FUZZ_SECONDS (default 60) on a copy of its seed corpus under
# fuzz/corpus/. A finding stops the script with the crashing input saved in
# the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QV_FUZZ_BUILD_DIR:-build-fuzz}"
SECONDS_PER_TARGET="${QV_FUZZ_SECONDS:-60}"
TARGETS=(brexpr_fuzz stylz_fuzz)

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_BUILD_FUZZERS=ON -DQV_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$BUILD_DIR" --target "${TARGETS[@]}" -j"$(nproc)"

passed=0
for t in "${TARGETS[@]}"; do
  seeds="fuzz/corpus/${t%_fuzz}"
  work="$BUILD_DIR/corpus-${t%_fuzz}"
  artifacts="$BUILD_DIR/findings-${t%_fuzz}/"
  mkdir -p "$work" "$artifacts"
  echo "fuzzing $t for ${SECONDS_PER_TARGET}s"
  dict=()
  if [ -f "fuzz/${t%_fuzz}.dict" ]; then dict=(-dict="fuzz/${t%_fuzz}.dict"); fi
  "$BUILD_DIR/fuzz/$t" "${dict[@]}" -max_total_time="$SECONDS_PER_TARGET" -max_len=1024 -timeout=10 \
    -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "$seeds"
  passed=$((passed + 1))
done
echo "fuzz: $passed passed, 0 failed"
