#!/usr/bin/env bash
# Makes the Debian package from a build folder and checks it as a packager would: its control
# data and contents (dpkg-deb), the Debian policy checks (lintian: an error fails, warnings are
# listed), the AppStream metainfo (appstreamcli) and the desktop entry (desktop-file-validate).
#   scripts/package.sh [build folder]        (default: build, or OSTREL_BUILD_DIR)
# The package lands in the build folder: dodoze-ostrel_<version>_<arch>.deb, with the debug
# information in dodoze-ostrel-dbgsym_<version>_<arch>.ddeb beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${1:-${OSTREL_BUILD_DIR:-build}}"
say() { echo "package: $*"; }

say "desktop entry and metainfo"
desktop-file-validate packaging/desktop/com.dodoze.ostrel.desktop
appstreamcli validate --no-net "$BUILD_DIR/packaging/com.dodoze.ostrel.metainfo.xml"

say "building the Debian package in $BUILD_DIR"
rm -f "$BUILD_DIR"/dodoze-ostrel_*.deb "$BUILD_DIR"/dodoze-ostrel-dbgsym_*.ddeb
(cd "$BUILD_DIR" && cpack -G DEB) > "$BUILD_DIR/cpack.log" 2>&1 || { cat "$BUILD_DIR/cpack.log"; exit 1; }
# cpack's staging copy of the install (over a GB with the debug information) is not needed again.
rm -rf "$BUILD_DIR/_CPack_Packages"
deb="$(ls "$BUILD_DIR"/dodoze-ostrel_*.deb)"

say "$deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb" > "$BUILD_DIR/package-contents.txt"
# What the package must hold; the desktop runs the program, which starts the service beside it.
for path in ./usr/bin/dodoze-ostrel ./usr/bin/dodoze-ostrel-service \
            ./usr/libexec/dodoze-ostrel/crashreporter ./usr/libexec/dodoze-ostrel/upmender \
            ./usr/lib/dodoze-ostrel/modules/fitness-documents.so ./usr/lib/dodoze-ostrel/modules/crypto-openssl.so \
            ./usr/share/applications/com.dodoze.ostrel.desktop ./usr/share/metainfo/com.dodoze.ostrel.metainfo.xml \
            ./usr/share/icons/hicolor/256x256/apps/com.dodoze.ostrel.png \
            ./usr/share/icons/hicolor/symbolic/apps/com.dodoze.ostrel-symbolic.svg \
            ./usr/share/man/man1/dodoze-ostrel.1.gz ./usr/lib/udev/rules.d/70-dodoze-ant-stick.rules \
            ./usr/lib/udev/rules.d/70-dodoze-usb-devices.rules \
            ./usr/libexec/dodoze-ostrel/libdodoze-ostrel-web.so ./usr/libexec/dodoze-ostrel/libdodoze-ostrel-sound.so \
            ./usr/share/doc/dodoze-ostrel/copyright ./usr/share/dodoze-ostrel/installed-by-package-manager; do
  if ! grep -q " $path\$" "$BUILD_DIR/package-contents.txt"; then
    cat "$BUILD_DIR/package-contents.txt"
    say "$path is missing from the package"
    exit 1
  fi
done
installed_kb="$(dpkg-deb --field "$deb" Installed-Size)"
say "$(wc -l < "$BUILD_DIR/package-contents.txt") entries, installed size ${installed_kb} KiB, package size $(du -k "$deb" | cut -f1) KiB"

say "the dependencies resolve in the package archive"
apt-get install --simulate --no-install-recommends "$(realpath "$deb")" > "$BUILD_DIR/package-simulate.txt" 2>&1 \
  || { cat "$BUILD_DIR/package-simulate.txt"; exit 1; }

say "the unpacked package runs"
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
for program in dodoze-ostrel dodoze-ostrel-service; do
  "$unpacked/usr/bin/$program" --version
done

say "lintian (errors fail; warnings listed)"
lintian --fail-on error --tag-display-limit 0 "$deb" | tee "$BUILD_DIR/lintian.txt"
say "lintian: $(grep -c '^E:' "$BUILD_DIR/lintian.txt" || true) errors, $(grep -c '^W:' "$BUILD_DIR/lintian.txt" || true) warnings"
