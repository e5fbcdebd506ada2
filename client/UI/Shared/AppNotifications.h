#pragma once
// What the program posts on the default notification centre about its own life and about a
// device, for the pages that must act on it (the sound library stops playing when the program is
// about to close; the dashboard's pods are chosen again once a device is linked to the fitness
// service, or found again by a service started anew).

// Posted once the user interface is about to close, before its windows go.
inline constexpr char kAppWillCloseNotification[] = "AppWillCloseNotification";

// Posted (after the identifier prefix) once a device has been linked to the fitness service.
inline constexpr char kRegisterDeviceWithKinexaCompleteNotification[] = "RegisterDeviceWithKinexaCompleteNotification";

// Posted when the service, started anew after it was lost, has found a device again (the object:
// its unit id as quint32). The page shown for it stays; it takes the device's record from the new
// service, which tells a program that connects later nothing of the devices it found before.
inline constexpr char kDeviceFoundAgainNotification[] = "DeviceFoundAgainNotification";

// Asks the dashboard shown to start adding a device (a marine page that found no device).
inline constexpr char kNavigateToAttachDeviceNotification[] = "NavigateToAttachDeviceNotification";
