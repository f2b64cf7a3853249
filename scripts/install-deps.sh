#!/usr/bin/env bash
# Installs everything needed to build, run and test on Debian 12.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev libqt6opengl6-dev qt6-serialport-dev libqt6serialport6 \
  qt6-qpa-plugins qt6-translations-l10n libgl-dev \
  libsqlite3-dev sqlite3 libjpeg62-turbo-dev \
  googletest libgtest-dev libgmock-dev \
  poppler-utils xvfb xauth fonts-liberation fonts-dejavu-core fonts-wqy-microhei fonts-tlwg-garuda-ttf \
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils \
  libfontconfig-dev libfreetype-dev qpdf locales \
  zlib1g-dev clang libclang-rt-14-dev \
  cups printer-driver-cups-pdf desktop-file-utils >/dev/null
# A German locale: the PDF export is tested to write the same bytes under it.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
