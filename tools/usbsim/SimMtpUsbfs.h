#pragma once
// The simulated MTP device on a fake USB bus that programs reach through libusb: a umockdev
// testbed holds the device's sysfs entry (its descriptors, ids and serial) behind a root hub, and
// the ioctls of its usbfs node are answered here, each URB carried to and from the device the way
// the wire moves it. Both our libusb form and another MTP library meet exactly the same device.
// The program must run under umockdev-wrapper (Active() tells).

#include "SimMtpDevice.h"

#include <memory>
#include <string>

namespace usbsim {

class SimMtpUsbfs {
 public:
  // The device as bus 1, device 5 ("1-4" on the hub's fourth port).
  explicit SimMtpUsbfs(std::shared_ptr<SimMtpDevice> device);
  ~SimMtpUsbfs();
  SimMtpUsbfs(const SimMtpUsbfs&) = delete;
  SimMtpUsbfs& operator=(const SimMtpUsbfs&) = delete;

  // True under umockdev-wrapper once the testbed and the node's handler are up.
  static bool UnderWrapper();
  bool Active() const;
  // The device leaves: its node answers ENODEV, its URBs end, udev hears the removal.
  void Unplug();
  // How many URBs the computer submitted so far.
  size_t Submitted() const;

  struct State;

 private:
  std::unique_ptr<State> mState;
};

}  // namespace usbsim
