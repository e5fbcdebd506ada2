#pragma once
// Builds the add-device flow into the program: its providers join the search page's registry
// and its pages and windows are registered with the page factory. The program calls it once at
// start, before the main window is made.
//
//   "DeviceDetectionViewController"   "findAntDevices", "marineOnly", "webInstallAgent"
//   "AddDeviceWizardViewController"   "device" (ClientDeviceInfo), "update", "webInstallAgent"
//   "PairDeviceViewController"        "device", "webInstallAgent"
//   "NoDevicesFoundViewController"    "displayBanner", "webInstallAgent"
//   "NoMarineDeviceFoundViewController"
//   wizard steps (made by the wizard with "wizardDelegate" and "addDeviceData"):
//   "NicknameViewController", "ReplacementDeviceViewController" ("devices", QList<ClientDevice>),
//   "FirstSyncViewController", "FirstSyncFailureViewController"
//   windows: "RePairDeviceWindowController" ("unitId"), "SetupInstructionsWindowController"
//   ("applicationKey", "model", "email")

void registerAddDevicePages();
