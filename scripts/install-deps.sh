#!/usr/bin/env bash
# Installs every Debian package the suite and its tests need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
PACKAGES=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libgmock-dev
  unixodbc unixodbc-dev odbcinst libsqliteodbc sqlite3
  python3 python3-aiosmtpd dnsmasq swaks iproute2 util-linux
  netcat-openbsd
  clang
  mpop
  qt6-base-dev libgl-dev libx11-dev shared-mime-info fonts-dejavu-core
  xvfb xauth xdotool openbox
)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
