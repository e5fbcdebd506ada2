#!/usr/bin/env bash
# Builds the Qt base modules the project uses (Core, Gui, Widgets, Network, DBus, Test and the
# offscreen platform plugin) with ThreadSanitizer, from Debian's source of the installed Qt, and
# installs them into a cache folder that scripts/sanitize.sh thread runs the tests against.
#
# With the system's uninstrumented Qt, the sanitizer cannot see Qt's own mutexes and atomics, so
# every hand-over between Qt's threads (posted events, QNetworkAccessManager's HTTP thread, thread
# pools) looks like a race. An instrumented Qt makes those orderings visible.
#
#   scripts/sanitizers/build-qt-tsan.sh           build unless the cache holds this same build
#   scripts/sanitizers/build-qt-tsan.sh --print   print the install folder (build if needed)
#
# Environment: OSTREL_QT_TSAN_PREFIX (install folder, default
# ${XDG_CACHE_HOME:-$HOME/.cache}/dodoze-ostrel/qt-6.4.2-tsan), OSTREL_QT_TSAN_WORK (source and
# build folder, default /tmp/ostrel-qt-tsan-$UID, removed after a successful install unless
# OSTREL_QT_TSAN_KEEP=1), OSTREL_QT_TSAN_JOBS (parallel compile jobs, default 8),
# OSTREL_SKIP_DEPS=1 (do not check the Debian build packages).
# The first build took about ten minutes with eight jobs here; see the README for the figures.
set -euo pipefail

QT_VERSION=6.4.2
TARBALL="qt6-base_${QT_VERSION}+dfsg.orig.tar.xz"
URL="http://deb.debian.org/debian/pool/main/q/qt6-base/${TARBALL}"
SHA256=4f14b89a9463a540fd84a6718b8519a2297119b454ef547721015a9e9019ae9e

PREFIX="${OSTREL_QT_TSAN_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/dodoze-ostrel/qt-${QT_VERSION}-tsan}"
WORK="${OSTREL_QT_TSAN_WORK:-/tmp/ostrel-qt-tsan-$(id -u)}"
JOBS="${OSTREL_QT_TSAN_JOBS:-8}"
CC="${OSTREL_TSAN_CC:-clang}"
CXX="${OSTREL_TSAN_CXX:-clang++}"

print_only=0
if [ "${1:-}" = "--print" ]; then print_only=1; fi

# Debian packages this build needs beyond scripts/install-deps.sh: the development files of the
# libraries the system's Qt is built with (so the instrumented Qt renders text and speaks TLS,
# D-Bus and compressed HTTP as the installed one does).
PACKAGES=(
  xz-utils clang libclang-rt-14-dev cmake ninja-build pkg-config
  libglib2.0-dev libdbus-1-dev libssl-dev libkrb5-dev libbrotli-dev zlib1g-dev libzstd-dev
  libpcre2-dev libdouble-conversion-dev libb2-dev libicu-dev
  libfreetype-dev libfontconfig1-dev libharfbuzz-dev libpng-dev libjpeg-dev libmd4c-dev libmd4c-html0-dev
)

# The configuration: everything that decides the result goes into the stamp, so a change to any
# of it rebuilds the cache.
CONFIGURE_ARGS=(
  -release -shared -prefix "$PREFIX"
  -sanitize thread
  -nomake examples -nomake tests -no-pch
  -openssl-linked -dbus-linked -glib -icu
  # Qt's build links the static libzstd where one is installed (Debian links the shared one);
  # its decompression of compressed resources crashes under the sanitizer. Without zstd, rcc
  # compresses resources with zlib.
  -no-zstd
  -system-zlib -system-pcre -system-freetype -system-harfbuzz -system-libpng -system-libjpeg
  -fontconfig
  -qpa offscreen -no-xcb -no-opengl -no-vulkan -no-egl -no-eglfs -no-linuxfb -no-directfb
  -no-libinput -no-evdev -no-tslib -no-mtdev -no-gbm -no-kms
  -no-feature-sql -no-feature-printsupport -no-feature-concurrent -no-feature-xml
  --
  -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX"
  "-DCMAKE_C_FLAGS_RELEASE=-O2 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
  "-DCMAKE_C_FLAGS=-g1" "-DCMAKE_CXX_FLAGS=-g1"
)
STAMP_TEXT="qt ${QT_VERSION} sha256 ${SHA256} cc $("$CC" --version | head -1) args ${CONFIGURE_ARGS[*]} script 3"
STAMP="$PREFIX/.ostrel-stamp"

# The image-format plugins of the separate Qt module (TIFF, WebP, ...; the album-art cache writes
# TIFF) come from the system's qt6-image-formats-plugins, uninstrumented: they use only Qt's public
# interface, and the one Qt in the process is the instrumented one. Linked, not copied, so an
# update of the system package is followed.
SYSTEM_IMAGEFORMATS=/usr/lib/x86_64-linux-gnu/qt6/plugins/imageformats
link_system_imageformats() {
  [ -d "$SYSTEM_IMAGEFORMATS" ] || return 0
  mkdir -p "$PREFIX/plugins/imageformats"
  for plugin in "$SYSTEM_IMAGEFORMATS"/*.so; do
    [ -e "$PREFIX/plugins/imageformats/$(basename "$plugin")" ] || ln -s "$plugin" "$PREFIX/plugins/imageformats/"
  done
}

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ]; then
  link_system_imageformats
  if [ "$print_only" = 1 ]; then echo "$PREFIX"; else echo "build-qt-tsan: $PREFIX is up to date"; fi
  exit 0
fi

# Everything below reports on stderr so that --print leaves only the folder on stdout.
exec 3>&1 1>&2

if [ "${OSTREL_SKIP_DEPS:-0}" != "1" ]; then
  missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    echo "build-qt-tsan: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi

mkdir -p "$WORK"
# One build at a time per work folder.
exec 9>"$WORK/.lock"
if ! flock -n 9; then
  echo "build-qt-tsan: another build holds $WORK/.lock; waiting for it"
  flock 9
  if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$STAMP_TEXT" ]; then
    link_system_imageformats
    if [ "$print_only" = 1 ]; then echo "$PREFIX" >&3; fi
    exit 0
  fi
fi

archive="$WORK/$TARBALL"
if [ ! -f "$archive" ] || ! echo "$SHA256  $archive" | sha256sum -c --status; then
  echo "build-qt-tsan: downloading $URL"
  curl -fL --retry 3 -o "$archive.part" "$URL"
  mv "$archive.part" "$archive"
fi
# The archive is unpacked only if it is exactly the pinned one.
if ! echo "$SHA256  $archive" | sha256sum -c --status; then
  echo "build-qt-tsan: $archive does not match SHA-256 $SHA256; refusing to use it" >&2
  rm -f "$archive"
  exit 1
fi

src="$WORK/src"
build="$WORK/build"
rm -rf "$src" "$build"
mkdir -p "$src" "$build"
tar -xJf "$archive" -C "$src" --strip-components=1

start=$(date +%s)
cd "$build"
"$src/configure" "${CONFIGURE_ARGS[@]}"
cmake --build . --parallel "$JOBS"
rm -rf "$PREFIX"
cmake --install .
link_system_imageformats
echo "$STAMP_TEXT" >"$STAMP"
echo "build-qt-tsan: built and installed in $(( ($(date +%s) - start) / 60 )) min; $(du -sh "$PREFIX" | cut -f1) in $PREFIX"

cd /
if [ "${OSTREL_QT_TSAN_KEEP:-0}" != "1" ]; then
  rm -rf "$src" "$build"
fi
if [ "$print_only" = 1 ]; then echo "$PREFIX" >&3; fi
