#pragma once
// Builds the add-device flow into the program: its providers join the search page's registry
// and its pages and windows are registered with the page factory. The program calls it once at
// start, before the main window is made.
//
// The search, the pages of a found device and the windows are opened through their doors
// (client/UI/Shared/Doors/AddDeviceDoors.h), which name their arguments; the wizard's steps are
// made by the wizard with "wizardDelegate" and "addDeviceData":
//   "NicknameViewController", "ReplacementDeviceViewController" ("devices", QList<ClientDevice>),
//   "FirstSyncViewController", "FirstSyncFailureViewController"

void registerAddDevicePages();
