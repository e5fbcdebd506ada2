#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the demo need.
# Non-interactive and idempotent: packages already present are left alone.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6core6 libqt6dbus6 libqt6network6 libqt6widgets6 libqt6test6
  libqt6opengl6-dev libgl-dev
  qt6-qpa-plugins qt6-image-formats-plugins
  libssl-dev libspdlog-dev libfmt-dev libarchive-dev
  libprotobuf-dev protobuf-compiler
  libxml2-dev libxml2-utils libxerces-c-dev libxslt1-dev xsltproc
  libboost-dev libboost-filesystem-dev libboost-system-dev
  libicu-dev libsqlite3-dev zlib1g-dev libminizip-dev
  libudev-dev libusb-1.0-0-dev libmtp-dev libumockdev-dev umockdev udev
  libcpp-httplib-dev qtkeychain-qt6-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 xvfb xauth curl
  xxd mtools
  clang libclang-rt-14-dev clang-format
  xdg-utils desktop-file-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The udev rules that let the user at the seat reach the ANT stick and the Dodoze USB devices
# without root. As root or with sudo they are installed and udev reloaded (a container may run no
# udev: that is no failure); otherwise the commands are printed.
rules_dir="$(cd "$(dirname "$0")/.." && pwd)/packaging/udev"
udev_dir="$(pkg-config --variable=udevdir udev 2>/dev/null || true)"
[ -n "$udev_dir" ] || udev_dir=/lib/udev
if [ "$(id -u)" -eq 0 ] || { command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; }; then
  for rule in 70-dodoze-ant-stick.rules 70-dodoze-usb-devices.rules; do
    $SUDO install -D -m 0644 "$rules_dir/$rule" "$udev_dir/rules.d/$rule"
  done
  if command -v udevadm >/dev/null 2>&1 && $SUDO udevadm control --reload 2>/dev/null; then
    $SUDO udevadm trigger --subsystem-match=usb --subsystem-match=tty 2>/dev/null || true
    echo "install-deps: USB rules installed in $udev_dir/rules.d"
  else
    echo "install-deps: USB rules installed in $udev_dir/rules.d (udev is not running here)"
  fi
else
  echo "install-deps: to use the ANT stick and Dodoze USB devices without root, run:"
  echo "  sudo install -D -m 0644 -t '$udev_dir/rules.d' '$rules_dir/70-dodoze-ant-stick.rules' '$rules_dir/70-dodoze-usb-devices.rules' && sudo udevadm control --reload && sudo udevadm trigger"
fi
