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
render torvel8.svg "torvel 8.png"
# The watch apps' icons, by the app ids of fixtures/web/zantrio/apps.json.
icons=../fixtures/web/zantrio/icons
mkdir -p "$icons"
icon() { rsvg-convert -w 64 -h 64 "$1" -o "$icons/$2.png"; }
icon app-trail-timer.svg a1b2c3d4-0000-4000-8000-000000000001
icon app-trail-timer-2.svg A1B2C3D4-0000-4000-8000-000000000001
icon face-big-numbers.svg A1B2C3D4-0000-4000-8000-000000000002
icon widget-built-in.svg 3f2a9c4e-7b1d-4e8a-9c05-6d2b8e1f4a73
# The Wi-Fi watch's store apps, by the app ids of fixtures/web/zantrio/apps-3912345692.json.
icon app-tide-tables.svg 9E7D6C5B-4A39-4281-8F7E-6D5C4B3A2910
icon face-harbour-dial.svg 5B2C8E41-7D3A-4F0B-9C6E-2A1D4B7E8F90
icon app-swell-forecast.svg 7C4E2A19-3B5D-4F60-8A71-92B3C4D5E6F7
# The downloadable map content's picture, that the shop's voucher answers point at.
rsvg-convert -w 160 -h 120 topo-pack.svg -o ../fixtures/shop/pictures/topo-pack.png
