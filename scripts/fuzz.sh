#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in their own build folder (every
# library instrumented, AddressSanitizer and UndefinedBehaviorSanitizer on)
# and runs each for its seconds in the table below (QV_FUZZ_SECONDS, when
# set, for every one) on a copy of its seed corpus under fuzz/corpus/.
# QV_FUZZ_TARGETS picks some of them ("firmware picture").
# A finding stops the script with the crashing input saved in the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QV_FUZZ_BUILD_DIR:-build-fuzz}"
SECONDS_PER_TARGET="${QV_FUZZ_SECONDS:-}"

# target, longest input in bytes, memory limit in MB, seconds. The input
# lengths reach just past what each reader takes (the flash holds 8192
# bytes, a screen record is 32); the styled decompressor is fed whole blocks
# of up to 1 MB. The font tables and brdemo layouts are quick to read and
# get a short turn, so that the tests' run stays short.
TABLE="
brexpr          1024    4096 60
stylz           1048576 4096 60
firmware        8300    2048 60
screen_settings 256     2048 60
app_ini         2048    2048 60
stored_run      4096    2048 60
picture         4096    256  60
layout_rules    8192    512  15
brdemo_layout   4096    512  15
"
CHOSEN="${QV_FUZZ_TARGETS:-}"

targets=()
while read -r name _ _ _; do
  [ -n "$name" ] || continue
  if [ -z "$CHOSEN" ] || [[ " $CHOSEN " == *" $name "* ]]; then targets+=("${name}_fuzz"); fi
done <<<"$TABLE"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQV_BUILD_FUZZERS=ON -DQV_BUILD_TESTS=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "$@" >/dev/null
cmake --build "$BUILD_DIR" --target "${targets[@]}" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# A small quarantine and memory handed back soon keep the memory limits about
# the program, not about the sanitizer's bookkeeping.
export ASAN_OPTIONS="quarantine_size_mb=16:allocator_release_to_os_interval_ms=500${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

passed=0
while read -r name max_len rss_mb seconds; do
  [ -n "$name" ] || continue
  if [ -n "$CHOSEN" ] && [[ " $CHOSEN " != *" $name "* ]]; then continue; fi
  seconds="${SECONDS_PER_TARGET:-$seconds}"
  seeds="fuzz/corpus/$name"
  work="$BUILD_DIR/corpus-$name"
  artifacts="$BUILD_DIR/findings-$name/"
  mkdir -p "$work" "$artifacts"
  echo "fuzzing ${name}_fuzz for ${seconds}s (inputs up to $max_len bytes, $rss_mb MB)"
  dict=()
  if [ -f "fuzz/$name.dict" ]; then dict=(-dict="fuzz/$name.dict"); fi
  "$BUILD_DIR/fuzz/${name}_fuzz" "${dict[@]}" -max_total_time="$seconds" -max_len="$max_len" \
    -timeout=10 -rss_limit_mb="$rss_mb" -print_final_stats=1 -artifact_prefix="$artifacts" "$work" "$seeds"
  passed=$((passed + 1))
done <<<"$TABLE"
echo "fuzz: $passed passed, 0 failed"
