#pragma once
// The system's udev (libudev) in a module of its own (udev-source.so, in
// lib/dodoze-ostrel/modules): the module is the only code of the device library that calls
// libudev, so that a program loads libudev the first time it asks udev something (device
// detection, a volume's identity) and a plain copy onto a volume never does. The module is built
// with the device library from the same sources, so it hands over a UdevSource of its own.

class UdevSource;

extern "C" {

inline constexpr const char* kUdevModuleName = "udev-source.so";
inline constexpr const char* kUdevModuleEntry = "ostrel_udev_source_new";

// A new source on the system's udev, owned by the caller. `note` (may be null) is told, in
// UTF-8, what could not be done (no monitor, no events), to be logged by the caller.
using OstrelUdevSourceNew = UdevSource* (*)(void (*note)(const char* text));
}
