#pragma once
// What the program posts on the default notification centre about its own life and about a
// device, for the pages that must act on it (the sound library stops playing when the program is
// about to close; the dashboard's pods are chosen again once a device is linked to the fitness
// service).

// Posted once the user interface is about to close, before its windows go.
inline constexpr char kAppWillCloseNotification[] = "AppWillCloseNotification";

// Posted (after the identifier prefix) once a device has been linked to the fitness service.
inline constexpr char kRegisterDeviceWithKinexaCompleteNotification[] = "RegisterDeviceWithKinexaCompleteNotification";

// Asks the dashboard shown to start adding a device (a marine page that found no device).
inline constexpr char kNavigateToAttachDeviceNotification[] = "NavigateToAttachDeviceNotification";
