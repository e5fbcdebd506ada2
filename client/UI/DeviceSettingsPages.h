#pragma once
// The device settings editor's pages for the rest of the program: the utilities tab's device
// settings pod ("ConfigureSettingsPodViewController") and Wi-Fi pod ("WiFiPodViewController", also
// the body of the Wi-Fi step through its door), and the add-device wizard's Wi-Fi step (its door
// doors::WifiStep, with the wizard's record and delegate among its arguments). The program calls
// this once at start-up.

void registerDeviceSettingsPages();
