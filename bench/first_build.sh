#!/usr/bin/env bash
# How long the first `scripts/run.sh` builds before the window appears: the
# program targets (quorvelstange, qvdemo) in a fresh build folder, without a
# compiler cache, three times. Prints each run, then min / median / max and
# the machine's load before each run.
#
#   bash bench/first_build.sh [RUNS]       (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-3}"
export CCACHE_DISABLE=1
times=()
for i in $(seq 1 "$RUNS"); do
  dir="$(mktemp -d "${TMPDIR:-/tmp}/qv-first-build.XXXXXX")"
  trap 'rm -rf "$dir"' EXIT
  load="$(cut -d' ' -f1-3 /proc/loadavg)"
  start=$(date +%s.%N)
  QV_BUILD_DIR="$dir" QV_BUILD_TARGETS="quorvelstange qvdemo" bash scripts/build.sh >"$dir.log" 2>&1 \
    || { tail -20 "$dir.log"; echo "build failed"; exit 1; }
  end=$(date +%s.%N)
  # the build's own [N/TOTAL] lines: the glob check before them ("[0/2]") is not a build step
  steps="$(grep -o '^\[[0-9]*/[0-9]*\]' "$dir.log" | tail -1 | sed 's|.*/||; s|\]||' || true)"
  secs="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
  printf 'run %d: %.0f s, %s build steps, %s cores, load before %s\n' "$i" "$secs" "$steps" "$(nproc)" "$load"
  times+=("$secs")
  rm -rf "$dir" "$dir.log"
  trap - EXIT
done
sorted=($(printf '%s\n' "${times[@]}" | sort -g))
n=${#sorted[@]}
printf 'first build (configure + program targets): min %.0f s, median %.0f s, max %.0f s over %d runs\n' \
  "${sorted[0]}" "${sorted[$((n / 2))]}" "${sorted[$((n - 1))]}" "$n"
