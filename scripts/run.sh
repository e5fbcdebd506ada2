#!/usr/bin/env bash
# Sets up the machine (unless OSTREL_SKIP_DEPS=1), builds the programs and starts them.
#   scripts/run.sh            the service in the foreground
#   scripts/run.sh --demo     the user interface, which starts the service, with the local
#                             web-service simulator and a sample device that appears as a volume
#                             a few seconds after the start, with a firmware update waiting; on a
#                             machine without a display it walks the road itself (the end-to-end
#                             test) and leaves a PNG of each page under <build>/e2e-shots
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
cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target dodoze-ostrel-service dodoze-ostrel dodoze-simulator antsim device-standin \
  e2e-add-device

# The program handles the "dodozeostrel" and "kinexaagent" URLs: its desktop entry goes into the
# user's applications folder and becomes the handler of both schemes, so
# "xdg-open 'dodozeostrel://launch?deviceid=<unit>'" reaches the running program. The demo's entry
# starts the program with the demo's folders, where the running demo copy takes the URL.
register_url_handler() {
  local apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  local program="$PWD/$BUILD_DIR/bin/dodoze-ostrel"
  local exec_line="$program %u"
  if [ "$DEMO" = "1" ]; then
    local home="$PWD/$BUILD_DIR/demo-home"
    exec_line="env XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/runtime $program %u"
  fi
  mkdir -p "$apps"
  sed "s|^Exec=.*|Exec=$exec_line|" client/Resources/dodoze-ostrel.desktop > "$apps/dodoze-ostrel.desktop"
  if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default dodoze-ostrel.desktop x-scheme-handler/dodozeostrel x-scheme-handler/kinexaagent || true
  fi
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$apps" 2>/dev/null || true
  fi
}
register_url_handler

# Without a display the programs run offscreen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  if [ "$DEMO" = "1" ]; then
    # Nobody can click: the demo walks the road itself, driven like the end-to-end test.
    cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target e2e_road_tests dodoze-ostrel-e2e
    (cd "$BUILD_DIR" && ctest -R '^e2e\.E2eRoad\.PlugFindInstallAndUpToDate$' --output-on-failure)
    echo "The pages of the road: $BUILD_DIR/e2e-shots/E2eRoad.PlugFindInstallAndUpToDate/run"
    exit 0
  fi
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
  # A runtime folder of its own: the demo's programs find each other, not a service the user runs.
  export XDG_RUNTIME_DIR="$demo_home/runtime"
  mkdir -p "$XDG_DATA_HOME/Dodoze/Ostrel" "$XDG_CONFIG_HOME/Dodoze" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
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
  # The simulated ANT stick, with the watch of tools/devices/ForelanAnt in range; the
  # service reaches it through the socket its setting names.
  antsim_socket="$XDG_RUNTIME_DIR/dodoze-antsim.sock"
  coproc ANTSIM { exec "$BUILD_DIR/bin/antsim" --socket "$antsim_socket" --device tools/devices/ForelanAnt; }
  pids+=("$ANTSIM_PID")
  read -r antsim_line <&"${ANTSIM[0]}"
  echo "$antsim_line"
  # The simulated USB device in packet-protocol mode (tools/devices/ForelanPacket); the service's
  # detector and link reach it through the socket its setting names.
  usbsim_socket="$XDG_RUNTIME_DIR/dodoze-usbsim.sock"
  rm -rf "$demo_home/ForelanPacket"
  cp -R tools/devices/ForelanPacket "$demo_home/ForelanPacket"
  coproc USBSIM { exec "$BUILD_DIR/bin/usbsim" --socket "$usbsim_socket" --packet-device "$demo_home/ForelanPacket"; }
  pids+=("$USBSIM_PID")
  read -r usbsim_line <&"${USBSIM[0]}"
  echo "$usbsim_line"
  # The user interface starts the service itself, so the service takes the mount table from its
  # settings; and the demo's service is no login item, so quitting the interface ends it.
  python3 - "$XDG_CONFIG_HOME/Dodoze" "$table" "$antsim_socket" "$usbsim_socket" <<'PY'
import os, plistlib, sys
folder, table, antsim, usbsim = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
for domain, values in (("com.dodoze.vastel.service", {"device_mount_table_path": table,
                                                      "ant_simulated_stick_socket": antsim,
                                                      "usb_simulated_devices_socket": usbsim}),
                       ("com.dodoze.vastel.client", {"PELLAM_FIRST_RUN": True})):
    path = os.path.join(folder, domain + ".plist")
    data = {}
    if os.path.exists(path):
        try:
            with open(path, "rb") as f:
                data = plistlib.load(f)
        except Exception:
            data = {}
    data.update(values)
    with open(path, "wb") as f:
        plistlib.dump(data, f)
PY
fi

if [ "$DEMO" = "1" ]; then
  # Services the demo's interface started: found by their running-program lock files.
  stop_demo_services() {
    for f in "$XDG_RUNTIME_DIR"/dodoze/com.dodoze.vastel.service.*.running; do
      [ -e "$f" ] || continue
      p="${f%.running}"; p="${p##*.}"
      case "$p" in ''|*[!0-9]*) continue ;; esac
      kill "$p" 2>/dev/null || true
    done
  }
  trap 'cleanup; stop_demo_services' EXIT
  "$BUILD_DIR/bin/dodoze-ostrel" &
  ui_pid=$!
  pids+=("$ui_pid")
  echo "Dodoze Ostrel started; it starts the service (logs in $XDG_DATA_HOME)"
  # The sample device appears once the service watches the mount table.
  for _ in $(seq 1 40); do
    ls "$XDG_RUNTIME_DIR"/dodoze/com.dodoze.vastel.service.*.running >/dev/null 2>&1 && break
    sleep 0.5
  done
  sleep 3
  tools/devices/attach-device.sh "$table" "$demo_home/volumes/FORELAN245"
  echo "Sample device attached at $demo_home/volumes/FORELAN245"
  # Known to the service as a device the user added before: the hub shows it with its update.
  "$BUILD_DIR/bin/e2e-add-device" || echo "The sample device could not be added; add it from the banner"
  # The device "restarts" when its software file is written, and comes back with the new version.
  "$BUILD_DIR/bin/device-standin" --volume "$demo_home/volumes/FORELAN245" --mount-table "$table" \
    > "$demo_home/device-standin.log" 2>&1 &
  pids+=("$!")
  echo "Detach it with: tools/devices/attach-device.sh --detach $table $demo_home/volumes/FORELAN245"
  status=0
  wait "$ui_pid" || status=$?
  exit "$status"
fi

"$BUILD_DIR/bin/dodoze-ostrel-service" "${service_args[@]}" &
service_pid=$!
pids+=("$service_pid")
# The service's exit code is the script's (0 after SIGTERM, Ctrl-C or Quit from its menu).
status=0
wait "$service_pid" || status=$?
exit "$status"
