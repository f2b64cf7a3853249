#!/usr/bin/env bash
# Installs everything needed to build, run and test on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-serialport-dev libqt6serialport6 \
  qt6-qpa-plugins qt6-translations-l10n libgl-dev \
  libsqlite3-dev sqlite3 libjpeg62-turbo-dev \
  googletest libgtest-dev libgmock-dev \
  poppler-utils xvfb xauth fonts-liberation fonts-dejavu-core \
  libfontconfig-dev libfreetype-dev qpdf \
  zlib1g-dev clang libclang-rt-14-dev >/dev/null
