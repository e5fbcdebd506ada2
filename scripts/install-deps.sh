#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Non-interactive and idempotent: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6core6 libqt6dbus6 libqt6network6 libqt6widgets6 libqt6test6
  libqt6opengl6-dev libgl-dev
  qt6-qpa-plugins
  libssl-dev libspdlog-dev libfmt-dev
  libprotobuf-dev protobuf-compiler
  libxml2-dev libxerces-c-dev
  libboost-dev libboost-filesystem-dev libboost-system-dev
  libicu-dev libsqlite3-dev zlib1g-dev libminizip-dev
  libudev-dev libusb-1.0-0-dev libmtp-dev libumockdev-dev umockdev
  libcpp-httplib-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 xvfb xauth curl
  clang libclang-rt-14-dev clang-format
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
