#!/usr/bin/env bash
# Sets up the machine (unless OSTREL_SKIP_DEPS=1), builds the programs and starts them.
#   scripts/run.sh            the service in the foreground
#   scripts/run.sh --demo     the same with the local web-service simulator and a sample device
#                             that appears as a volume a few seconds after the start
set -euo pipefail
cd "$(dirname "$0")/.."

DEMO=0
for arg in "$@"; do
  case "$arg" in
    --demo) DEMO=1 ;;
    *) echo "usage: scripts/run.sh [--demo]" >&2; exit 2 ;;
  esac
done

if [ "${OSTREL_SKIP_DEPS:-0}" != "1" ]; then
  scripts/install-deps.sh
fi

BUILD_DIR="${OSTREL_BUILD_DIR:-build}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${OSTREL_BUILD_TYPE:-RelWithDebInfo}"
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target dodoze-ostrel-service dodoze-simulator

# Without a display the programs run offscreen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi

pids=()
service_args=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

if [ "$DEMO" = "1" ]; then
  # The demo keeps its data apart from the user's own, under the build folder.
  demo_home="$PWD/$BUILD_DIR/demo-home"
  export XDG_DATA_HOME="$demo_home/data" XDG_CONFIG_HOME="$demo_home/config" XDG_CACHE_HOME="$demo_home/cache"
  mkdir -p "$XDG_DATA_HOME/Dodoze/Ostrel" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
  fixtures="$PWD/tools/simulator/fixtures"
  coproc SIM { exec "$BUILD_DIR/bin/dodoze-simulator" --port 0 --fixtures "$fixtures"; }
  pids+=("$SIM_PID")
  read -r port <&"${SIM[0]}"
  echo "Simulator on http://127.0.0.1:$port (demo data in $demo_home)"
  # Every base URL of the web services points at the simulator.
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<plist version="1.0"><dict>'
    for key in ArdleyBaseUrl SyncBaseUrl KinexaBaseUrl ITServicesBaseUrl SsoBaseUrl MyDodozeBaseUrl \
               WhiteLabelCheckoutBaseUrl ZantrioStoreBaseUrl GeolocationBaseUrl StaticCdnBaseUrl DodozeBaseUrl RavikBaseUrl; do
      echo "<key>$key</key><string>http://127.0.0.1:$port/</string>"
    done
    echo '</dict></plist>'
  } > "$XDG_DATA_HOME/Dodoze/Ostrel/overrides.plist"
  # The service watches a mount table of the demo's own; the sample device is a copy of the
  # committed sample folder, so whatever the service writes to it stays in the demo home.
  table="$demo_home/mounts"
  : > "$table"
  rm -rf "$demo_home/volumes/FORELAN245"
  mkdir -p "$demo_home/volumes"
  cp -R tools/devices/Forelan245 "$demo_home/volumes/FORELAN245"
  service_args+=(-device_mount_table_path "$table")
fi

"$BUILD_DIR/bin/dodoze-ostrel-service" "${service_args[@]}" &
service_pid=$!
pids+=("$service_pid")
if [ "$DEMO" = "1" ]; then
  sleep 3
  tools/devices/attach-device.sh "$table" "$demo_home/volumes/FORELAN245"
  echo "Sample device attached at $demo_home/volumes/FORELAN245 (see the service's log)"
  echo "Detach it with: tools/devices/attach-device.sh --detach $table $demo_home/volumes/FORELAN245"
fi
# The service's exit code is the script's (0 after SIGTERM, Ctrl-C or Quit from its menu).
status=0
wait "$service_pid" || status=$?
exit "$status"
