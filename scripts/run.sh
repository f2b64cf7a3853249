#!/usr/bin/env bash
# Installs the dependencies, builds and starts the program. Without a timing
# device attached it starts on the built-in simulator and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${QV_BUILD_DIR:-build}"
if [ -z "${QUORVEL_DEVICE:-}" ] && [ -z "${QUORVEL_ADAPTERS:-}" ]; then
  if ! grep -qs Rozizarudev /sys/bus/usb/devices/*/product 2>/dev/null; then
    echo "No timing device found: starting on the simulated device (QUORVEL_DEVICE=sim)."
    export QUORVEL_DEVICE=sim
  fi
fi
exec "$BUILD_DIR/app/quorvelstange"
