#!/usr/bin/env bash
# Installs, with apt-get, every Debian package the build, the tests, the package checks and the
# demo need. Non-interactive and idempotent: packages already present are left alone. Not as
# root it runs apt-get through sudo, which asks for the password; it says so first.
#
#   scripts/install-deps.sh [--udev-rule]
#
# Nothing is installed outside the package manager unless asked: --udev-rule also copies the
# udev rules that let the user at the seat use an ANT USB stick and the Dodoze USB devices
# without root (packaging/udev/*.rules) into udev's rules folder and reloads udev. The installed
# program (cmake --install, the Debian package) brings those rules itself; the tests and the demo
# do not need them.
set -euo pipefail

UDEV_RULE=0
for argument in "$@"; do
  case "$argument" in
    --udev-rule) UDEV_RULE=1 ;;
    *) echo "usage: scripts/install-deps.sh [--udev-rule]" >&2; exit 2 ;;
  esac
done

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
  libcpp-httplib-dev qtkeychain-qt6-dev libgcrypt20-dev nlohmann-json3-dev
  qt6-webengine-dev qt6-webchannel-dev
  qt6-multimedia-dev gstreamer1.0-plugins-good
  libgtest-dev libgmock-dev libbenchmark-dev
  python3 xvfb xauth curl unzip dbus-daemon
  dbus gnome-keyring libsecret-tools
  gpsbabel
  libtag1-dev ffmpeg libimage-exiftool-perl
  xxd mtools
  clang libclang-rt-14-dev clang-format
  valgrind
  xdg-utils desktop-file-utils
  help2man lintian appstream dpkg-dev librsvg2-bin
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
  echo "install-deps: installing with apt-get: ${missing[*]}"
  [ -z "$SUDO" ] || echo "install-deps: through sudo, which may ask for your password"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Outside the package manager: the udev rules of the ANT stick and the Dodoze USB devices, only
# when asked for.
rules_dir="$(cd "$(dirname "$0")/.." && pwd)/packaging/udev"
rules=(70-dodoze-ant-stick.rules 70-dodoze-usb-devices.rules)
udev_dir="$(pkg-config --variable=udevdir udev 2>/dev/null || true)"
[ -n "$udev_dir" ] || udev_dir=/lib/udev
if [ "$UDEV_RULE" = "1" ]; then
  echo "install-deps: installing udev rules outside the package manager: ${rules[*]} in $udev_dir/rules.d"
  for rule in "${rules[@]}"; do
    $SUDO install -D -m 0644 "$rules_dir/$rule" "$udev_dir/rules.d/$rule"
  done
  if command -v udevadm >/dev/null 2>&1 && $SUDO udevadm control --reload 2>/dev/null; then
    $SUDO udevadm trigger --subsystem-match=usb --subsystem-match=tty 2>/dev/null || true
    echo "install-deps: udev reloaded; remove the rules with: sudo rm ${rules[*]/#/$udev_dir/rules.d/}"
  else
    echo "install-deps: udev is not running here; the rules take effect when it runs"
  fi
elif [ ! -e "$udev_dir/rules.d/${rules[1]}" ]; then
  echo "install-deps: to use the ANT stick and Dodoze USB devices without root from this build, run it with --udev-rule"
fi
