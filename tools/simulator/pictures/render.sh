#!/usr/bin/env bash
# Renders the simulator's device pictures (one SVG per device family, drawn for the project) into
# the PNGs its device-information answers point at (fixtures/web/devices). Run it after changing
# a picture and commit the PNGs with it (rsvg-convert: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")"
out=../fixtures/web/devices
render() { rsvg-convert -w 160 -h 160 "$1" -o "$out/$2"; }
render forelan245.svg "forelan 245.png"
render forelan965.svg "forelan 965.png"
render forelanjunior.svg "forelan junior.png"
render forelanmusic.svg "forelan music.png"
render pavlin760.svg "pavlin 760.png"
render wessel20.svg "wessel 20.png"
render ostrel5.svg "ostrel 5.png"
render halden300.svg "halden 300.png"
# The watch apps' icons, by the app ids of fixtures/web/zantrio/apps.json.
icons=../fixtures/web/zantrio/icons
mkdir -p "$icons"
icon() { rsvg-convert -w 64 -h 64 "$1" -o "$icons/$2.png"; }
icon app-trail-timer.svg a1b2c3d4-0000-4000-8000-000000000001
icon app-trail-timer-2.svg A1B2C3D4-0000-4000-8000-000000000001
icon face-big-numbers.svg A1B2C3D4-0000-4000-8000-000000000002
icon widget-built-in.svg 3f2a9c4e-7b1d-4e8a-9c05-6d2b8e1f4a73
