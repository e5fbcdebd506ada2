#pragma once
// Result codes of the USB device layer, in libusb's error numbering.

#include <cstdint>

enum class UsbError : int {
  Success = 0,
  Io = -1,
  InvalidParam = -2,  // bad argument, interface number above 31, transfer of a kind not served
  Access = -3,        // no permission, or another client holds the device
  NoDevice = -4,      // device gone or not open
  NotFound = -5,      // interface or endpoint not found
  Busy = -6,          // interface already claimed
  Timeout = -7,       // transfer timed out or was cancelled; handle closing
  Overflow = -8,
  Pipe = -9,          // endpoint stalled
  Interrupted = -10,  // an asynchronous transfer ended by AbortEndpoint
  NoMem = -11,
  NotSupported = -12,  // the backend or device does not offer the call
  Other = -99,
};

constexpr int toInt(UsbError error) { return static_cast<int>(error); }
