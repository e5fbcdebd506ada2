#pragma once
// Firmware for a USB packet-protocol device: a region package file ("Hwzt", format 100, then
// records of a 32-bit length, a type character and the data; 'D' first, 'R' one region each) is
// uploaded region by region, each over a fresh USB link to the device's port path. A device may
// re-enumerate while it installs a region: the upload goes on over a new link once the device is
// back on the same port.

#include "IOU/IOU_UsbLink.h"
#include "THR/THR_PhasedProgress.h"

#include <functional>
#include <string>

namespace iou {

class RgnPkgSender_t {
 public:
  static constexpr uint32_t mcSignature = 0x747A7748;  // "Hwzt"
  static constexpr uint16_t mcFormatVersion = 100;
  // How long a re-enumerated device may take to come back on its port.
  static constexpr uint32_t mcReturnTimeoutMs = 30000;

  explicit RgnPkgSender_t(std::string path);

  void SendRegions(bin::ifstream& file, thr::PhasedProgress_t<thr::TransferPhase_t>& progress,
                   thr::CancelRequested_t& cancel);
  void TransferRegion(bin::ifstream& file, uint16_t region, uint32_t size,
                      thr::PhasedProgress_t<thr::TransferPhase_t>& progress, thr::CancelRequested_t& cancel);
  bool IsDeviceAvailable(thr::CancelRequested_t& cancel);

  // The plain sleeps between the steps (the default sleeps the thread; a cancel does not shorten
  // them). Tests give their own.
  void SetSleep(std::function<void(uint32_t milliseconds)> sleep) { mSleep = std::move(sleep); }

 private:
  std::unique_ptr<UsbLink_t> OpenLink(thr::CancelRequested_t& cancel);

  std::string mPath;
  std::function<void(uint32_t)> mSleep;
};

}  // namespace iou
