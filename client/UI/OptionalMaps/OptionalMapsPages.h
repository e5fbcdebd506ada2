#pragma once
// Registers the My Maps pages with the PageFactory:
//   "MyMapsViewController"      "unitId": the active device's maps per storage volume
//   "MapDetailsViewController"  "updateGroup" (UpdateGroup), "supportsFennickUpdates": its reinstalls
void registerOptionalMapsPages();
