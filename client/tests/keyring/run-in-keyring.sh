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
printf 'keyring-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
# The keyring answers once it has registered on the bus.
for _ in $(seq 1 100); do
  secret-tool search --all probe probe >/dev/null 2>&1 && break
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true" && break
  sleep 0.1
done
"$@"
