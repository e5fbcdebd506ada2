#!/usr/bin/env bash
# Sets up the machine (unless OSTREL_SKIP_DEPS=1), builds the programs and starts them.
#   scripts/run.sh                 the service in the foreground
#   scripts/run.sh --demo          the user interface, which starts the service, with the local
#                                  web-service simulator and a sample device that is plugged in a
#                                  few seconds after the start, with a software update waiting,
#                                  a sample map card after it, and a second device, new to the
#                                  program, to add; a vessel account with its charts; the
#                                  computer has a music library of its own
#   scripts/run.sh --demo --walk   the same demo, walked by a script instead of a person: the hub,
#                                  the update offer, the install, the device's management page, the
#                                  adding of the new device, the navigator's map install and the
#                                  checkout of its map for sale, a map applied in My Maps on a
#                                  second navigator, the vessel's charts and account,
#                                  a car head unit's map update, the dog-training handheld's
#                                  sounds and the Wi-Fi watch
#                                  (the default on a machine without a display); its pages are kept
#                                  as PNGs
# Options: -j N (or OSTREL_JOBS=N) build jobs, default all cores; -v shows every line of the
# build and the programs instead of the few that matter (the rest goes to the log files);
# --log-dir DIR (or OSTREL_LOG_DIR=DIR) puts those log files into DIR instead of
# <build>/run-logs (the demo: <demo home>/logs).
# Settings: OSTREL_BUILD_DIR (build), OSTREL_BUILD_TYPE, OSTREL_SKIP_BUILD=1 (use the built
# programs as they are), OSTREL_DEMO_HOME (where the demo keeps everything; <build>/demo-home);
# for the walk, OSTREL_DEMO_WALK_SCRIPT (another script: tools/demo/keys-walk.json walks the demo
# by keys alone) and OSTREL_UI_DRIVER_DARK=1 (the program in a dark desktop palette).
# When a program the script started ends unexpectedly, it stops the others and exits non-zero.
set -euo pipefail
START_DIR="$PWD"  # where a relative --log-dir is taken from
cd "$(dirname "$0")/.."

usage() { echo "usage: scripts/run.sh [--demo [--walk]] [-j N] [-v] [--log-dir DIR]" >&2; exit 2; }
DEMO=0
WALK=0
VERBOSE=0
JOBS="${OSTREL_JOBS:-$(nproc)}"
LOG_DIR="${OSTREL_LOG_DIR:-}"
while [ $# -gt 0 ]; do
  case "$1" in
    --demo) DEMO=1 ;;
    --walk) WALK=1 ;;
    -v|--verbose) VERBOSE=1 ;;
    -j|--jobs) [ $# -ge 2 ] || usage; JOBS="$2"; shift ;;
    -j[0-9]*) JOBS="${1#-j}" ;;
    --jobs=*) JOBS="${1#--jobs=}" ;;
    --log-dir) [ $# -ge 2 ] || usage; LOG_DIR="$2"; shift ;;
    --log-dir=*) LOG_DIR="${1#--log-dir=}" ;;
    *) usage ;;
  esac
  shift
done
case "$JOBS" in ''|*[!0-9]*|0) echo "run.sh: -j wants a number of jobs, not '$JOBS'" >&2; exit 2 ;; esac
[ "$WALK" = "0" ] || [ "$DEMO" = "1" ] || usage

BUILD_DIR="${OSTREL_BUILD_DIR:-build}"
case "$BUILD_DIR" in /*) ;; *) BUILD_DIR="$PWD/$BUILD_DIR" ;; esac
BIN="$BUILD_DIR/bin"
if [ -n "$LOG_DIR" ]; then
  case "$LOG_DIR" in /*) ;; *) LOG_DIR="$START_DIR/$LOG_DIR" ;; esac
elif [ "$DEMO" = "1" ]; then
  LOG_DIR="${OSTREL_DEMO_HOME:-$BUILD_DIR/demo-home}/logs"
else
  LOG_DIR="$BUILD_DIR/run-logs"
fi
mkdir -p "$LOG_DIR" || { echo "run.sh: cannot make the log folder $LOG_DIR" >&2; exit 2; }

# Runs a step with its output in the log (or on the terminal with -v); a failing step shows the
# end of its log.
step() {
  local log="$LOG_DIR/$1.log"
  shift
  if [ "$VERBOSE" = "1" ]; then
    "$@"
    return
  fi
  if ! "$@" >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "run.sh: '$*' failed; the whole output is in $log" >&2
    exit 1
  fi
}

if [ "${OSTREL_SKIP_DEPS:-0}" != "1" ]; then
  echo "Installing what the build needs..."
  step install-deps scripts/install-deps.sh
fi

TARGETS=(dodoze-ostrel-service dodoze-ostrel)
if [ "$DEMO" = "1" ]; then
  TARGETS+=(dodoze-simulator antsim usbsim device-standin e2e-add-device walletsim)
  [ "$WALK" = "1" ] || { [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; } && TARGETS+=(dodoze-ostrel-e2e)
fi
if [ "${OSTREL_SKIP_BUILD:-0}" != "1" ]; then
  echo "Building with $JOBS jobs (log: $LOG_DIR/build.log)..."
  step configure cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${OSTREL_BUILD_TYPE:-RelWithDebInfo}"
  step build cmake --build "$BUILD_DIR" --parallel "$JOBS" --target "${TARGETS[@]}"
fi

# The program's desktop entry, the handler of the "dodozeostrel" and "kinexaagent" URLs, so that
# "xdg-open 'dodozeostrel://launch?deviceid=<unit>'" reaches the running program. The demo calls
# this after it has moved the XDG folders into its own home, so the entry stays there.
register_url_handler() {
  local apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
  mkdir -p "$apps"
  sed "s|^Exec=.*|Exec=$BIN/dodoze-ostrel %u|" packaging/desktop/com.dodoze.ostrel.desktop > "$apps/com.dodoze.ostrel.desktop"
  if command -v xdg-mime >/dev/null 2>&1; then
    xdg-mime default com.dodoze.ostrel.desktop x-scheme-handler/dodozeostrel x-scheme-handler/kinexaagent \
      >/dev/null 2>&1 || true
  fi
  if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database "$apps" >/dev/null 2>&1 || true
  fi
}

# Programs the script started: name by process id. When one of them ends, the others stop.
declare -A NAMES=()
started() { NAMES[$1]="$2"; }
stop_all() {
  local p
  for p in "${!NAMES[@]}"; do kill "$p" 2>/dev/null || true; done
  [ "$DEMO" = "1" ] && stop_demo_services
  for p in "${!NAMES[@]}"; do wait "$p" 2>/dev/null || true; done
  NAMES=()
}
stop_demo_services() { :; }
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits until the file has a first line (the program's word that it is ready), while the
# program runs; prints that line. The file is the program's standard output alone (file.out; its
# error log, which a log line may open before that word, is file.log). When the program ends first
# or stays silent, says which, with the last lines of its error log, so that a failed start can be
# read after the demo home is gone.
# The caller empties the file before it starts the program (`: >file.out`). The shell empties it
# too, but only once the new program's start has come that far: until then what an earlier start
# wrote there passes for the new program's word, or gives an empty one when the shell empties the
# file between the look and the read (a busy machine). A line counts once it is whole.
first_line() {
  local file="$1" pid="$2" name="$3" how="said nothing for 20 s"
  for _ in $(seq 1 200); do
    if [ -s "$file" ] && [ "$(wc -l <"$file")" -gt 0 ]; then
      head -n 1 "$file"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      # Its exit code, or 128 and the signal that ended it (a program that ended without a word in
      # its log was most often killed); not known inside a command substitution, where the program
      # is no child of this shell.
      local status=0
      wait "$pid" 2>/dev/null || status=$?
      how="ended"
      [ "$BASHPID" != "$$" ] || how="ended with exit code $status"
      break
    fi
    sleep 0.1
  done
  echo "run.sh: $name did not start ($how); see $LOG_DIR" >&2
  local log="${file%.out}.log"
  [ -s "$log" ] && tail -n 5 "$log" | sed 's/^/run.sh:   /' >&2
  exit 1
}

# Waits for the first of the started programs to end. The one named by $1 ending is the normal
# end: its exit code is the script's. A program marked as one that ends by itself may end with 0;
# any other ending is a failure.
declare -A ENDS_BY_ITSELF=()
supervise() {
  local main="$1" ended status name
  while [ "${#NAMES[@]}" -gt 0 ]; do
    status=0
    ended=""
    wait -n -p ended "${!NAMES[@]}" || status=$?
    [ -n "$ended" ] || continue
    name="${NAMES[$ended]}"
    unset "NAMES[$ended]"
    [ "$ended" != "$main" ] || return "$status"
    if [ -n "${ENDS_BY_ITSELF[$ended]:-}" ] && [ "$status" = "0" ]; then continue; fi
    echo "run.sh: $name ended unexpectedly (exit $status); stopping the rest (logs in $LOG_DIR)" >&2
    return 1
  done
  return 1
}

if [ "$DEMO" = "0" ]; then
  register_url_handler
  [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || export QT_QPA_PLATFORM=offscreen
  if [ "$VERBOSE" = "1" ]; then
    "$BIN/dodoze-ostrel-service" &
  else
    "$BIN/dodoze-ostrel-service" >"$LOG_DIR/service-console.log" 2>&1 &
  fi
  started $! "the service"
  echo "The service runs (Ctrl-C or Quit in its status menu stops it; quitting the user interface leaves it running)"
  echo "Its logs are in ${XDG_DATA_HOME:-$HOME/.local/share}/Dodoze/Ostrel/Logs, this script's in $LOG_DIR"
  # The service's exit code is the script's (0 after SIGTERM, Ctrl-C or Quit from its menu).
  status=0
  supervise "$!" || status=$?
  exit "$status"
fi

# ---- The demo

# Everything the demo writes stays in its home: data, settings, caches, the desktop entry, the
# login item and the runtime folder where its programs find each other (not a service the user
# runs).
demo_home="${OSTREL_DEMO_HOME:-$BUILD_DIR/demo-home}"
case "$demo_home" in /*) ;; *) demo_home="$PWD/$demo_home" ;; esac
# The walk's file steps name the demo's files from it (its devices' volumes).
export OSTREL_DEMO_HOME="$demo_home"
export XDG_DATA_HOME="$demo_home/data" XDG_CONFIG_HOME="$demo_home/config" XDG_CACHE_HOME="$demo_home/cache"
export XDG_RUNTIME_DIR="$demo_home/runtime" XDG_STATE_HOME="$demo_home/state"
mkdir -p "$XDG_DATA_HOME/Dodoze/Ostrel" "$XDG_CONFIG_HOME/Dodoze" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$XDG_STATE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

# The computer's music library of the demo, in a music folder of its own: songs made once by
# ffmpeg with their tags (an album with a cover, a second artist, a podcast episode, an
# audiobook part) and three playlists, two of them of one name.
export XDG_MUSIC_DIR="$demo_home/Music"
if [ ! -e "$XDG_MUSIC_DIR/.made" ] && command -v ffmpeg >/dev/null; then
  demo_song() { # file title artist album genre track seconds [cover]
    local extra=()
    [ -n "${8:-}" ] && extra=(-i "$8" -map 0:a -map 1:v -c:v png -disposition:v:0 attached_pic)
    mkdir -p "$(dirname "$XDG_MUSIC_DIR/$1")"
    ffmpeg -nostdin -v error -y -f lavfi -i "sine=frequency=$((300 + $6 * 70)):duration=$7" "${extra[@]}" \
      -c:a libmp3lame -b:a 32k -id3v2_version 3 -metadata "title=$2" -metadata "artist=$3" \
      -metadata "album=$4" -metadata "genre=$5" -metadata "track=$6" "$XDG_MUSIC_DIR/$1"
  }
  mkdir -p "$XDG_MUSIC_DIR"
  cover="$XDG_MUSIC_DIR/.cover.png"
  ffmpeg -nostdin -v error -y -f lavfi -i "color=c=0x205678:s=160x160" -frames:v 1 "$cover" || true
  demo_song "Kestrel Lane/First Light/01 Dawn Road.mp3" "Dawn Road" "Kestrel Lane" "First Light" Folk 1 18 "$cover" &&
    demo_song "Kestrel Lane/First Light/02 Harbour Lights.mp3" "Harbour Lights" "Kestrel Lane" "First Light" Folk 2 21 "$cover" &&
    demo_song "Kestrel Lane/First Light/03 Évora.mp3" "Évora" "Kestrel Lane" "First Light" Folk 3 16 "$cover" &&
    demo_song "Mira Okafor/Tidal/01 Undertow.mp3" "Undertow" "Mira Okafor" "Tidal" Electronic 1 24 &&
    demo_song "Mira Okafor/Tidal/02 Salt Air.mp3" "Salt Air" "Mira Okafor" "Tidal" Electronic 2 20 &&
    demo_song "Podcasts/Trail Talk/Trail Talk 12.mp3" "Trail Talk 12: Desert Miles" "Trail Talk" "Trail Talk" Podcast 4 10 &&
    demo_song "Audiobooks/The Long Walk/Part 1.mp3" "The Long Walk, Part 1" "Ada Brenner" "The Long Walk" Audiobook 1 12 &&
    printf '#EXTM3U\nKestrel Lane/First Light/01 Dawn Road.mp3\nMira Okafor/Tidal/01 Undertow.mp3\n' >"$XDG_MUSIC_DIR/Morning Run.m3u8" &&
    printf '#EXTM3U\nMira Okafor/Tidal/02 Salt Air.mp3\n' >"$XDG_MUSIC_DIR/Evening Swim.m3u8" &&
    mkdir -p "$XDG_MUSIC_DIR/Mixes" &&
    printf '#EXTM3U\n../Kestrel Lane/First Light/03 Évora.mp3\n' >"$XDG_MUSIC_DIR/Mixes/Evening Swim.m3u8" &&
    touch "$XDG_MUSIC_DIR/.made"
  rm -f "$cover"
fi
register_url_handler

if [ "$WALK" = "0" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Nobody can click: the demo walks itself.
  WALK=1
fi
if [ "$WALK" = "1" ]; then
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  walk_folder="$demo_home/walk"
  rm -rf "$walk_folder"
  mkdir -p "$walk_folder"
fi

# The simulator's fixtures, copied: the demo's runner account (the sign-in of the device search)
# agreed to its devices' uploads, as the accounts of its watches' own sign-ins say, so that the
# ANT watch added with it sends its activities and its syncs are told as the other watches' are.
fixtures="$demo_home/fixtures"
rm -rf "$fixtures"
cp -R tools/simulator/fixtures "$fixtures"
cp "$fixtures/web/consent/accounts/sync-token-3900123456.json" \
  "$fixtures/web/consent/accounts/device-token-3000000001.json"
# The map card's update is not offered once the card holds its files (also when the service
# installed them from its download cache, so the simulator served none). The marine answers are
# dated when they are made, as the real service dates them.
mkdir -p "$demo_home/volumes"
: >"$LOG_DIR/simulator.out"
"$BIN/dodoze-simulator" --port 0 --fixtures "$fixtures" --sdcard-volumes "$demo_home/volumes" --live-dates \
  >"$LOG_DIR/simulator.out" 2>"$LOG_DIR/simulator.log" &
started $! "the web-service simulator"
port="$(first_line "$LOG_DIR/simulator.out" $! "the web-service simulator")"
echo "Simulator up on http://127.0.0.1:$port (demo data in $demo_home)"
# Every base URL of the web services points at the simulator.
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<plist version="1.0"><dict>'
  for key in ArdleyBaseUrl SyncBaseUrl KinexaBaseUrl ITServicesBaseUrl SsoBaseUrl MyDodozeBaseUrl \
             WhiteLabelCheckoutBaseUrl WlcStaticBaseUrl ZantrioStoreBaseUrl GeolocationBaseUrl StaticCdnBaseUrl DodozeBaseUrl \
             RavikBaseUrl; do
    echo "<key>$key</key><string>http://127.0.0.1:$port/</string>"
  done
  echo '</dict></plist>'
} > "$XDG_DATA_HOME/Dodoze/Ostrel/overrides.plist"

# The service watches a mount table of the demo's own; the sample device is a copy of the
# committed sample folder, so whatever the service writes to it stays in the demo home.
table="$demo_home/mounts"
volume="$demo_home/volumes/FORELAN245"
: > "$table"
mkdir -p "$demo_home/volumes"
# A fresh copy of a committed sample device folder.
copy_sample() { # volume folder
  rm -rf "$1"
  cp -R "tools/devices/$2" "$1"
}
copy_sample "$volume" Forelan245
# The second sample device (tools/devices/ForelanJunior), one the user has not added yet: the
# demo plugs it in beside the first, and the banner that tells of it opens the device search.
new_volume="$demo_home/volumes/FORELANJR"
copy_sample "$new_volume" ForelanJunior
# The sample updatable map card (tools/devices/MapCardCNEU), a card reader's volume of its own:
# the hub shows it under the name the simulator's map web service gives it.
card_volume="$demo_home/volumes/MAPCARD"
copy_sample "$card_volume" MapCardCNEU
# The sample navigator (tools/devices/Pavlin760), a car navigator the user added earlier: the
# simulator's map web service offers it a map update, which installs from its dashboard.
navigator_volume="$demo_home/volumes/PAVLIN760"
rm -rf "$navigator_volume"
cp -R tools/devices/Pavlin760 "$navigator_volume"
# A navigator copy's description under the unit id, listing one more data type (a file of
# "folder/ext" for the unit) first.
navigator_data_type() { # volume unit-id data-type-name folder extension
  python3 - "$1/Dodoze/DodozeDevice.xml" "$2" "$3" "$4" "$5" <<'PY'
import sys
path, unit, name, folder, extension = sys.argv[1:6]
with open(path, encoding="utf-8") as f:
    xml = f.read()
data_type = ("<DataType><Name>" + name + "</Name><File><Location><Path>" + folder + "</Path>"
             "<FileExtension>" + extension + "</FileExtension></Location>"
             "<TransferDirection>InputToUnit</TransferDirection></File></DataType>\n    ")
xml = xml.replace("<Id>3923456789</Id>", "<Id>" + unit + "</Id>", 1).replace("<DataType>", data_type + "<DataType>", 1)
with open(path, "w", encoding="utf-8") as f:
    f.write(xml)
PY
}
# The navigator the user added earlier takes the content the demo's store sold it: its safety
# cameras and custom maps (the Purchased tab of its management page installs them).
navigator_data_type "$navigator_volume" 3923456789 Safety_Cameras_PROM_Provider_1 poi gpi
navigator_data_type "$navigator_volume" 3923456789 CustomMaps Dodoze/CustomMaps img
# A copy of the sample navigator under another unit id, whose description lists one more data
# type first.
navigator_copy() { # volume unit-id data-type-name folder extension
  rm -rf "$1"
  cp -R tools/devices/Pavlin760 "$1"
  navigator_data_type "$@"
}
# A second navigator of that model, one the user has not added yet, that takes safety cameras: its
# copy lists their data type under a unit id of its own, which the simulator knows as a car
# navigator's. Once it is added from its banner, its dashboard's store opens the shop.
shop_navigator_volume="$demo_home/volumes/PAVLIN760B"
navigator_copy "$shop_navigator_volume" 3923456790 Safety_Cameras_PROM_Provider_1 poi gpi
# A third navigator of that model, one the user added earlier and named, that takes universal
# maps: its copy names its preloaded maps among its data types, under a unit id of its own. Its
# dashboard's Manage Maps opens My Maps with the simulator's universal maps.
my_maps_navigator_volume="$demo_home/volumes/PAVLIN760M"
navigator_copy "$my_maps_navigator_volume" 3923456791 PreProgrammedNamedMaps map img
# The Wi-Fi watch (tools/devices/Forelan965), with its watch apps and Wi-Fi networks, and the
# dog-training handheld (tools/devices/Wessel20), with its three sound slots: both new to the
# service on every start, so the device search lists them beside the second device; the demo
# then adds them, the watch linked to the fitness service.
wifi_watch_volume="$demo_home/volumes/FORELAN965"
copy_sample "$wifi_watch_volume" Forelan965
dog_volume="$demo_home/volumes/WESSEL20"
copy_sample "$dog_volume" Wessel20
# The memory card of a car's head unit (tools/devices/Torvel8), new to the service on every start
# as the two above: once added, its dashboard offers its map update, which the service writes to
# the card with the update script the car runs.
head_unit_volume="$demo_home/volumes/TORVEL8"
copy_sample "$head_unit_volume" Torvel8
# The bike light (tools/devices/Halden300), new on every start too: once added, device
# management's utilities edit the settings its settings file keeps.
bike_light_volume="$demo_home/volumes/HALDEN300"
copy_sample "$bike_light_volume" Halden300
# An old watch the program cannot add (tools/devices/Forelan110): the web service's record of it
# names no kind of device the program serves, so the device search shows it in a row that says so.
old_watch_volume="$demo_home/volumes/FORELAN110"
copy_sample "$old_watch_volume" Forelan110
# A shop's demonstration unit of the sample watch (tools/devices/Forelan245Shop), which the web
# service refuses to add with a message of its own, which the device search shows in its row.
shop_watch_volume="$demo_home/volumes/FORELAN245SHOP"
copy_sample "$shop_watch_volume" Forelan245Shop
# The samples of things that go wrong: a licence that fails to load once, a map install the
# service cannot place, two devices of one name (tools/demo/fault-samples.sh).
. tools/demo/fault-samples.sh
fault_samples_copy "$demo_home/volumes"
# A marine chart card (its code file of our own making): the marine device search shows it as a
# chart the simulator's marine web service knows.
chart_volume="$demo_home/volumes/CHARTCARD"
rm -rf "$chart_volume"
mkdir -p "$chart_volume/Dodoze"
printf 'QMVAAA' > "$chart_volume/Dodoze/lantern.qmv"
# A blank memory card (a photo of its camera on it), the one kind the marine software wizard
# offers and erases: the program's own map card and the chart card are never offered.
blank_card_volume="$demo_home/volumes/MEMCARD"
rm -rf "$blank_card_volume"
mkdir -p "$blank_card_volume/DCIM/100DODOZ"
printf 'a photo of the camera' > "$blank_card_volume/DCIM/100DODOZ/IMG_0001.JPG"

# The simulated ANT stick, with the watch of tools/devices/ForelanAnt in range, which answers the
# Wi-Fi set-up from a copy of tools/devices/ForelanAntWifi (the networks written to it are kept
# there); the service reaches it through the socket its setting names.
# It runs until its input ends: a pipe the script holds open.
antsim_socket="$XDG_RUNTIME_DIR/dodoze-antsim.sock"
antsim_input="$XDG_RUNTIME_DIR/antsim.input"
rm -f "$antsim_input"
mkfifo "$antsim_input"
exec 3<>"$antsim_input"
: >"$LOG_DIR/antsim.out"
ant_wifi="$demo_home/ant-wifi"
rm -rf "$ant_wifi"
cp -r tools/devices/ForelanAntWifi "$ant_wifi"
"$BIN/antsim" --socket "$antsim_socket" --device tools/devices/ForelanAnt --wifi "$ant_wifi" <&3 >"$LOG_DIR/antsim.out" 2>"$LOG_DIR/antsim.log" &
started $! "the simulated ANT stick"
first_line "$LOG_DIR/antsim.out" $! "the simulated ANT stick" >/dev/null

# The simulated USB devices: one in packet-protocol mode (tools/devices/ForelanPacket), the
# MTP music watch (tools/devices/ForelanMtp), both copies in the demo home, and a satellite
# communicator (USB ids 2ad4:0d01) that the service does not serve, which the device search shows
# in a row of its own; the service's detector, link and MTP sessions reach them through the socket
# its setting names. It too runs until its input ends.
usbsim_socket="$XDG_RUNTIME_DIR/dodoze-usbsim.sock"
usbsim_input="$XDG_RUNTIME_DIR/usbsim.input"
rm -rf "$demo_home/ForelanPacket" "$demo_home/ForelanMtp" "$usbsim_input"
cp -R tools/devices/ForelanPacket "$demo_home/ForelanPacket"
cp -R tools/devices/ForelanMtp "$demo_home/ForelanMtp"
mkfifo "$usbsim_input"
exec 4<>"$usbsim_input"
: >"$LOG_DIR/usbsim.out"
"$BIN/usbsim" --socket "$usbsim_socket" --packet-device "$demo_home/ForelanPacket" \
  --mtp-device "$demo_home/ForelanMtp" --other-device 2ad4:0d01 <&4 >"$LOG_DIR/usbsim.out" 2>"$LOG_DIR/usbsim.log" &
started $! "the simulated USB device"
first_line "$LOG_DIR/usbsim.out" $! "the simulated USB device" >/dev/null

# The desktop's wallet on a session bus of the demo's own: the programs keep the watches'
# fitness-service sign-in there, as they do on a desktop (in memory only; it ends with the demo).
bus_socket="$XDG_RUNTIME_DIR/dodoze-session-bus"
rm -f "$bus_socket"
: >"$LOG_DIR/session-bus.out"
dbus-daemon --session --nofork --print-address --address="unix:path=$bus_socket" \
  >"$LOG_DIR/session-bus.out" 2>"$LOG_DIR/session-bus.log" &
started $! "the session bus"
DBUS_SESSION_BUS_ADDRESS="$(first_line "$LOG_DIR/session-bus.out" $! "the session bus")"
# A Plasma session's keychain is its wallet: the keychain library takes it whatever other
# keychain libraries the computer has.
export DBUS_SESSION_BUS_ADDRESS XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5
wallet_input="$XDG_RUNTIME_DIR/walletsim.input"
rm -f "$wallet_input"
mkfifo "$wallet_input"
exec 5<>"$wallet_input"
: >"$LOG_DIR/walletsim.out"
"$BIN/walletsim" <&5 >"$LOG_DIR/walletsim.out" 2>"$LOG_DIR/walletsim.log" &
started $! "the desktop's wallet"
first_line "$LOG_DIR/walletsim.out" $! "the desktop's wallet" >/dev/null

# The interface starts the service itself, so the service takes the mount table from its
# settings; and the demo's service is no login item (the first run is behind it), so quitting
# the interface ends it.
# The walk begins where a new user does, at the welcome page, also in a demo home used before;
# the sample vessel an earlier demo added is removed, as a user who removed it would have, so
# each demo adds it anew.
python3 - "$XDG_DATA_HOME/Dodoze/Ostrel/Accounts/Accounts.plist" <<'PY'
import os, plistlib, sys
path = sys.argv[1]
if os.path.exists(path):
    with open(path, "rb") as f:
        accounts = plistlib.load(f)
    if accounts.pop("5EA0B12E-0000-4000-8000-000000000076", None) is not None:
        with open(path, "wb") as f:
            plistlib.dump(accounts, f)
PY
python3 - "$XDG_CONFIG_HOME/Dodoze" "$table" "$antsim_socket" "$usbsim_socket" "$WALK" <<'PY'
import os, plistlib, sys
folder, table, antsim, usbsim, walk = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5] == "1"
# The interface's chart-card search reads the demo's mount table too.
client = {"PELLAM_FIRST_RUN": True, "NetworkTimeServerHost": "", "device_mount_table_path": table}
if walk:
    client["Welcome_Shown"] = False
for domain, values in (("com.dodoze.vastel.service", {"device_mount_table_path": table,
                                                      "ant_simulated_stick_socket": antsim,
                                                      "usb_simulated_devices_socket": usbsim}),
                       # No time server: the demo asks nobody off this machine.
                       ("com.dodoze.vastel.client", client)):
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

# Services the demo's interface started: found by their running-program lock files. A file a
# killed service left behind may name a process id that another program has since, so only a
# process that runs the demo's service program is ended.
service_program="$(readlink -f "$BIN/dodoze-ostrel-service")"
# The script ends only once they have ended (a next demo start would otherwise find the old
# service still holding the instance lock, and its own would end at once): at most 120 seconds,
# then they are killed.
stop_demo_services() {
  local f p ended=0 pids=()
  for f in "$XDG_RUNTIME_DIR"/dodoze/com.dodoze.vastel.service.*.running; do
    [ -e "$f" ] || continue
    p="${f%.running}"; p="${p##*.}"
    case "$p" in ''|*[!0-9]*) continue ;; esac
    [ "$(readlink -f "/proc/$p/exe" 2>/dev/null)" = "$service_program" ] || continue
    kill "$p" 2>/dev/null || true
    pids+=("$p")
  done
  [ ${#pids[@]} -gt 0 ] || return 0
  for _ in $(seq 1 240); do
    ended=1
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && ended=0; done
    [ "$ended" = "1" ] && return 0
    sleep 0.5
  done
  echo "run.sh: the demo's service did not end within 120 seconds; killing it" >&2
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null || true; done
}

ui_program="$BIN/dodoze-ostrel"
# The web engine of the sign-in and agreement pages refuses to run as root with its sandbox (a
# container, CI): there, and only there, the demo runs it without.
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
if [ "$WALK" = "1" ]; then
  # The test build of the same program, which runs the demo's walk (tools/demo/walk.json).
  ui_program="$BIN/dodoze-ostrel-e2e"
  export OSTREL_UI_DRIVER_SCRIPT="${OSTREL_DEMO_WALK_SCRIPT:-$PWD/tools/demo/walk.json}"
  export OSTREL_UI_DRIVER_LOG="$walk_folder/driver-log.json"
  # The drawn-page inspector's findings of every page the walk grabs (empty when clean).
  export OSTREL_INSPECTOR_FINDINGS="${OSTREL_INSPECTOR_FINDINGS:-$BUILD_DIR/ui-snapshots/inspector-findings.txt}"
fi
if [ "$VERBOSE" = "1" ]; then
  "$ui_program" &
else
  "$ui_program" >"$LOG_DIR/interface-console.log" 2>&1 &
fi
ui_pid=$!
started "$ui_pid" "the user interface"
echo "Dodoze Ostrel started; it starts the service (their logs: $XDG_DATA_HOME/Dodoze/Ostrel/Logs)"

# The sample device is plugged in once the service watches the mount table, the way a user
# plugs in a device added earlier; then comes the stand-in that restarts the device when its
# software is written and brings it back with the new version. The second sample device is
# new to the service on every start (one added in an earlier demo is removed first); it is
# plugged in right after the first, or, in the walk, once the walk is through the updates. The
# sample navigator comes last, each time with the map it was made with (what the service knew of
# it from an earlier demo is removed first), so its map update is offered again; so does the
# navigator for My Maps, without the universal maps it took.

# Adds the sample vessel, a marine account the user signed in to: the hub shows it, and its
# dashboard opens its charts page. The walk gets it once it is through the devices.
add_vessel() {
  if ! "$BIN/e2e-add-device" --vessel >"$LOG_DIR/add-vessel.log" 2>&1; then
    echo "run.sh: the sample vessel could not be added; see $LOG_DIR/add-vessel.log" >&2
    exit 1
  fi
  echo "The sample vessel added: its dashboard opens its charts"
}
# Plugs a sample navigator in and adds it as the user's device search did once: the one the map
# update is for, or ("my-maps") the one that takes universal maps, with the nickname it was given.
plug_navigator() {
  local which="${1:-navigator}" option=--navigator navigator="$navigator_volume"
  local said="The sample navigator attached at $navigator_volume: its dashboard installs its map update"
  if [ "$which" = "my-maps" ]; then
    option=--my-maps-navigator navigator="$my_maps_navigator_volume"
    said="A navigator for My Maps attached at $my_maps_navigator_volume: its dashboard's Manage Maps opens My Maps"
  fi
  : >"$LOG_DIR/add-$which.out"
  "$BIN/e2e-add-device" "$option" >"$LOG_DIR/add-$which.out" 2>"$LOG_DIR/add-$which.log" &
  local adder=$!
  first_line "$LOG_DIR/add-$which.out" "$adder" "the navigator's adding" >/dev/null
  tools/devices/attach-device.sh "$table" "$navigator"
  if ! wait "$adder"; then
    echo "run.sh: the navigator could not be added; see $LOG_DIR/add-$which.log" >&2
    exit 1
  fi
  echo "$said"
}
# Adds a plugged-in sample device by its unit id, as the user's device search did.
add_unit() { # unit-id what [--sign-in]
  if ! "$BIN/e2e-add-device" --unit "$1" ${3:-} >"$LOG_DIR/add-$1.log" 2>&1; then
    echo "run.sh: $2 could not be added; see $LOG_DIR/add-$1.log" >&2
    exit 1
  fi
  [ "$WALK" = "1" ] || echo "$2 added"
}
plug_other_samples() {
  tools/devices/attach-device.sh "$table" "$wifi_watch_volume"
  tools/devices/attach-device.sh "$table" "$dog_volume"
  tools/devices/attach-device.sh "$table" "$head_unit_volume"
  tools/devices/attach-device.sh "$table" "$bike_light_volume"
  tools/devices/attach-device.sh "$table" "$old_watch_volume"
  tools/devices/attach-device.sh "$table" "$shop_watch_volume"
  echo "The Wi-Fi watch attached at $wifi_watch_volume, the dog-training handheld at $dog_volume, a car's head unit's card at $head_unit_volume, the bike light at $bike_light_volume, two watches the program cannot add at $old_watch_volume and $shop_watch_volume"
}
add_other_samples() {
  add_unit 3912345692 "The Wi-Fi watch (its dashboard: apps, Wi-Fi)" --sign-in
  add_unit 3987654321 "The dog-training handheld (its dashboard: sounds)"
  add_unit 3934567890 "The car's head unit (its dashboard: its map update)"
  add_unit 3912345691 "The bike light (its device management: its settings)"
  # The MTP music watch of usbsim, plugged since the start (new on every start, as the others).
  add_unit 3956781234 "The MTP music watch (its dashboard: music)" --sign-in
}
# The fault samples are added once this start's forgetting is over (its last line), never on the
# word an earlier start left in its log: they would be added and then forgotten.
: >"$LOG_DIR/forget-new-device.log"
(
  for _ in $(seq 1 60); do
    ls "$XDG_RUNTIME_DIR"/dodoze/com.dodoze.vastel.service.*.running >/dev/null 2>&1 && break
    sleep 0.5
  done
  # Both calls go to the service without registering, so the interface stays its one client.
  if ! "$BIN/e2e-add-device" --forget-new-device >"$LOG_DIR/forget-new-device.log" 2>&1; then
    echo "run.sh: the second sample device could not be removed; see $LOG_DIR/forget-new-device.log" >&2
    exit 1
  fi
  # The MTP music watch stays on usbsim's bus while the service forgets it: it comes again as
  # a user replugs it, so the service finds it as a new device.
  echo unplug >&4
  sleep 1
  echo plug >&4
  [ "$WALK" = "1" ] || add_vessel
  sleep 2
  # Known to the service as a device the user added and linked to the fitness service before
  # (it calls the service without registering, so the interface stays the service's one
  # client); its first sync uploads the watch's activities to the simulator. It is ready before
  # the device comes, as the add-device wizard is: its word "ready" (its first line out; its log
  # goes to the .log) comes once it holds the watch's automatic syncs back, and a watch plugged
  # before that would sync on its own and install its software update by itself.
  : >"$LOG_DIR/add-device.out"
  "$BIN/e2e-add-device" --sign-in --sync >"$LOG_DIR/add-device.out" 2>"$LOG_DIR/add-device.log" &
  adder=$!
  first_line "$LOG_DIR/add-device.out" "$adder" "the device's adding" >/dev/null
  tools/devices/attach-device.sh "$table" "$volume"
  echo "Sample device attached at $volume"
  if ! wait "$adder"; then
    echo "run.sh: the sample device could not be added; see $LOG_DIR/add-device.log" >&2
    exit 1
  fi
  echo "Detach it with: tools/devices/attach-device.sh --detach $table $volume"
  # The map card comes after the device; the walk, which does not visit it, gets it at its end.
  if [ "$WALK" != "1" ]; then
    tools/devices/attach-device.sh "$table" "$card_volume"
    echo "The sample map card attached at $card_volume"
    tools/devices/attach-device.sh "$table" "$chart_volume"
    echo "A marine chart card attached at $chart_volume: Add a Device on a marine account shows it"
    tools/devices/attach-device.sh "$table" "$blank_card_volume"
    echo "A blank memory card attached at $blank_card_volume: the marine software wizard puts the software on it"
    plug_navigator
    plug_navigator my-maps
    tools/devices/attach-device.sh "$table" "$shop_navigator_volume"
    echo "A navigator for the shop attached at $shop_navigator_volume: once added, its store opens the shop"
  fi
  if [ "$WALK" = "1" ]; then
    until grep -q '"map"' "$OSTREL_UI_DRIVER_LOG" 2>/dev/null; do
      kill -0 "$ui_pid" 2>/dev/null || exit 0
      sleep 0.5
    done
  else
    sleep 3
  fi
  # The walk's device search shows the chart card beside the new device; the blank memory card
  # waits for the marine software wizard.
  if [ "$WALK" = "1" ]; then
    tools/devices/attach-device.sh "$table" "$chart_volume"
    tools/devices/attach-device.sh "$table" "$blank_card_volume"
  fi
  tools/devices/attach-device.sh "$table" "$new_volume"
  echo "A new device attached at $new_volume: add it from the banner or with Add a Device"
  # The walk's device search lists them beside the new device, and adds them once it added that.
  plug_other_samples
  [ "$WALK" = "1" ] || add_other_samples
  if [ "$WALK" = "1" ]; then
    until grep -q '"added"' "$OSTREL_UI_DRIVER_LOG" 2>/dev/null; do
      kill -0 "$ui_pid" 2>/dev/null || exit 0
      sleep 0.5
    done
    add_other_samples
    tools/devices/attach-device.sh "$table" "$card_volume"
    plug_navigator
    # The navigator for My Maps comes once the walk is through the first navigator, the shop's
    # navigator once it is through My Maps (a walk of its own may visit the shop with it).
    until grep -q '"navigator"' "$OSTREL_UI_DRIVER_LOG" 2>/dev/null; do
      kill -0 "$ui_pid" 2>/dev/null || exit 0
      sleep 0.5
    done
    plug_navigator my-maps
    until grep -q '"my-maps"' "$OSTREL_UI_DRIVER_LOG" 2>/dev/null; do
      kill -0 "$ui_pid" 2>/dev/null || exit 0
      sleep 0.5
    done
    tools/devices/attach-device.sh "$table" "$shop_navigator_volume"
    add_vessel
  fi
) &
started $! "the sample device's attach"
ENDS_BY_ITSELF[$!]=1
fault_samples_plug "$demo_home/volumes" "$table" "${OSTREL_UI_DRIVER_LOG:-}" "$ui_pid" &
started $! "the fault samples' attach"
ENDS_BY_ITSELF[$!]=1
"$BIN/device-standin" --volume "$volume" --mount-table "$table" >"$LOG_DIR/device-standin.log" 2>&1 &
started $! "the device stand-in"

status=0
supervise "$ui_pid" || status=$?
if [ "$WALK" = "1" ]; then
  echo "The demo's walk: $walk_folder (driver-log.json and a PNG of each page)"
fi
exit "$status"
