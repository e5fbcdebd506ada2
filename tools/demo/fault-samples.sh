# The demo's samples of things that go wrong, sourced by scripts/run.sh (bash; it uses the
# script's BIN, LOG_DIR, WALK and mount table). Three devices, made from copies of the committed
# samples under unit ids of their own (the simulator's records name them and their serial numbers):
#   FORELAN245B  a second Forelan 245 the user added earlier, under the same name as the first
#   FORELAN245C  a third Forelan 245, new: adding it asks whether it replaces one of the two, which
#                carry one name and are told apart by their serial numbers
#   PAVLIN760F   a navigator the user added earlier as "Rental Car": the licence of its map update
#                fails to load once (the simulator's /eula/unavailable-once/, named by its own map
#                updates, maps/units/3923456792.json), and its description names no place for that
#                map, so the install fails with the service's "Could not determine where to install
#                the map."
# They come once the walk marks "fault-samples" (without the walk, once the demo's samples are
# added), so the rest of the walk never sees them.

fault_twin_unit=3912345681
fault_new_unit=3912345682
fault_navigator_unit=3923456792
fault_navigator_name="Rental Car"

# Writes the three volumes below the folder.
fault_samples_copy() { # volumes-folder
  local volumes="$1" unit
  for unit in B:$fault_twin_unit C:$fault_new_unit; do
    local volume="$volumes/FORELAN245${unit%%:*}"
    rm -rf "$volume"
    cp -R tools/devices/Forelan245 "$volume"
    rm -rf "$volume/Dodoze/Activity"
    sed -i "s|<Id>3912345678</Id>|<Id>${unit#*:}</Id>|" "$volume/Dodoze/DodozeDevice.xml"
  done
  local navigator="$volumes/PAVLIN760F"
  rm -rf "$navigator"
  cp -R tools/devices/Pavlin760 "$navigator"
  # No data type for the preloaded map, and its update file without a place: nothing says where
  # the map goes.
  python3 - "$navigator/Dodoze/DodozeDevice.xml" "$fault_navigator_unit" <<'PY'
import re, sys
path, unit = sys.argv[1:3]
with open(path, encoding="utf-8") as f:
    xml = f.read()
xml = xml.replace("<Id>3923456789</Id>", "<Id>" + unit + "</Id>", 1)
xml = re.sub(r"\s*<DataType>\s*<Name>PreProgrammedMaps</Name>.*?</DataType>", "", xml, count=1, flags=re.S)
xml = xml.replace("<PartNumber>010-D1234-90</PartNumber><Path>map</Path><FileName>gmapprom.img</FileName>",
                  "<PartNumber>010-D1234-90</PartNumber>", 1)
with open(path, "w", encoding="utf-8") as f:
    f.write(xml)
PY
}

# Plugs them in once it is their turn: adds the second Forelan 245 and the navigator as the user
# did earlier, then plugs the third Forelan 245, which the walk adds.
fault_samples_plug() { # volumes-folder mount-table driver-log ui-pid
  local volumes="$1" table="$2" driver_log="$3" ui_pid="$4"
  if [ "$WALK" = "1" ]; then
    until grep -q '"fault-samples"' "$driver_log" 2>/dev/null; do
      kill -0 "$ui_pid" 2>/dev/null || return 0
      sleep 0.5
    done
  else
    # After the demo's start has forgotten the devices it adds anew.
    until grep -q 'not among' "$LOG_DIR/forget-new-device.log" 2>/dev/null; do
      kill -0 "$ui_pid" 2>/dev/null || return 0
      sleep 0.5
    done
  fi
  fault_sample_add "$table" "$volumes/FORELAN245B" "$fault_twin_unit" || return 1
  fault_sample_add "$table" "$volumes/PAVLIN760F" "$fault_navigator_unit" --name "$fault_navigator_name" || return 1
  tools/devices/attach-device.sh "$table" "$volumes/FORELAN245C"
  [ "$WALK" = "1" ] || echo "A third Forelan 245 attached at $volumes/FORELAN245C: adding it asks which one it replaces"
}

fault_sample_add() { # mount-table volume unit [--name NAME]
  local table="$1" volume="$2" unit="$3"
  shift 3
  : >"$LOG_DIR/add-$unit.out"
  "$BIN/e2e-add-device" --unit "$unit" "$@" >"$LOG_DIR/add-$unit.out" 2>"$LOG_DIR/add-$unit.log" &
  local adder=$!
  first_line "$LOG_DIR/add-$unit.out" "$adder" "the adding of $unit" >/dev/null
  tools/devices/attach-device.sh "$table" "$volume"
  if ! wait "$adder"; then
    echo "run.sh: the device $unit could not be added; see $LOG_DIR/add-$unit.log" >&2
    return 1
  fi
  [ "$WALK" = "1" ] || echo "The device $unit attached at $volume and added"
}
