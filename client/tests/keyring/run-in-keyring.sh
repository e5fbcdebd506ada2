#!/usr/bin/env bash
# Runs a test program against a desktop keyring of its own: inside a private D-Bus session
# (dbus-run-session), with a GNOME keyring started for it and unlocked, in a home of its own.
#   run-in-keyring.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
export XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
# A keyring the bus starts on demand would run in the bus's own environment (the user's real
# home) and, with no unlocked keyring there, ask for a password: the bus gets this home too.
dbus-update-activation-environment HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_RUNTIME_DIR
printf 'keyring-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# The unlocked keyring answers once it has registered on the bus. Only the bus is asked while
# waiting: a Secret Service client asking now would make the bus start a second keyring.
registered=""
for _ in $(seq 1 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"; then
    registered=yes
    break
  fi
  sleep 0.05
done
[ -n "$registered" ] || { echo "run-in-keyring: the keyring did not register on the bus" >&2; exit 1; }
"$@"
