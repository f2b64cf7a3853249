#!/usr/bin/env bash
# Installs the dependencies, builds the program and the demonstration data
# tool (no tests, no benchmarks: scripts/test.sh builds those) and starts the
# program; a later run rebuilds only what changed. Without a timing
# device attached it starts on the built-in simulator with a demonstration
# data folder of its own (never the real one) and says so in one line.
#
#   bash scripts/run.sh                 install, build, start
#   bash scripts/run.sh --prepare-only  with the build as it is: choose the
#                                       device and prepare the data folder as
#                                       a start would, print the program it
#                                       would start, and stop there
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${QV_BUILD_DIR:-build}"
PREPARE_ONLY=0
if [ "${1:-}" = "--prepare-only" ]; then PREPARE_ONLY=1; fi
if [ "$PREPARE_ONLY" = 0 ]; then
  bash scripts/install-deps.sh
  QV_BUILD_TARGETS="quorvelstange qvdemo" bash scripts/build.sh
fi
if [ -z "${QUORVEL_DEVICE:-}" ] && [ -z "${QUORVEL_ADAPTERS:-}" ]; then
  if ! grep -qs Rozizarudev /sys/bus/usb/devices/*/product 2>/dev/null; then
    export QUORVEL_DEVICE=sim
    SIM_NOTE="No timing device found: starting on the simulated device (QUORVEL_DEVICE=sim)"
    if [ -n "${QUORVEL_DATA_DIR:-}" ]; then
      echo "$SIM_NOTE with the data folder $QUORVEL_DATA_DIR."
    else
      # The stored default configuration never starts a run on the simulator;
      # the demonstration folder has sockets 1 to 3 in use and one athlete.
      DEMO_DIR="${XDG_DATA_HOME:-$HOME/.local/share}/Ordan/QV-Demo"
      state="$("$BUILD_DIR/tools/qvdemo/qvdemo" "$DEMO_DIR")"
      export QUORVEL_DATA_DIR="$DEMO_DIR"
      if [ "$state" = created ]; then
        echo "$SIM_NOTE with a new demonstration data folder, $DEMO_DIR: sockets 1 to 3 in use and the athlete Muster, Max; press Enter to measure."
      else
        echo "$SIM_NOTE with the demonstration data folder $DEMO_DIR."
      fi
    fi
  fi
fi
if [ "$PREPARE_ONLY" = 1 ]; then
  echo "would start: $BUILD_DIR/app/quorvelstange"
  exit 0
fi
exec "$BUILD_DIR/app/quorvelstange"
