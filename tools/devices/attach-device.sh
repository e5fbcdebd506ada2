#!/usr/bin/env bash
# Plugs a device folder into a mount table file as a volume, or takes it out again, the way
# the demo and manual checks attach the sample device. The service reads the table named by
# its user default "device_mount_table_path".
#   tools/devices/attach-device.sh TABLE [FOLDER]            attach (default: the sample device)
#   tools/devices/attach-device.sh --detach TABLE [FOLDER]   detach
set -euo pipefail

detach=0
if [ "${1:-}" = "--detach" ]; then
  detach=1
  shift
fi
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 [--detach] TABLE [FOLDER]" >&2
  exit 2
fi
table="$1"
folder="$(cd "${2:-$(dirname "$0")/Forelan245}" && pwd)"
# Mount tables write blanks, tabs and backslashes as octal escapes.
escaped="$(printf '%s' "$folder" | sed -e 's/\\/\\134/g' -e 's/ /\\040/g' -e 's/\t/\\011/g')"
line="100 1 0:0 / $escaped rw,relatime shared:1 - vfat none rw"

touch "$table"
if [ "$detach" = "1" ]; then
  # Replace the file as a whole, so a reader never sees half a table.
  grep -vF " $escaped " "$table" > "$table.new" || true
  mv "$table.new" "$table"
else
  printf '%s\n' "$line" >> "$table"
fi
