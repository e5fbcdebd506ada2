#!/usr/bin/env bash
# Copies the metainfo's screenshots from the UI snapshots the tests draw (build/ui-snapshots,
# after `ctest -R "HubService|UpdateWizard|Preferences"`). Commit them with the metainfo and
# publish them under the metainfo's screenshot address.
#   packaging/screenshots/update.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")"
snapshots="../../${1:-build}/ui-snapshots"
for name in device-hub-with-service UpdateIntroViewController preferences-general; do
  cp "$snapshots/$name.png" "$name.png"
done
