#pragma once
// A simulated packet-protocol fitness device of tools/usbsim, in process, with the fitness channel
// open on it over the simulated USB pipes.

#include "FTX/FTX_Channel.h"
#include "IOU/IOU_UsbLink.h"
#include "SimUsbBackend.h"
#include "THR/THR_Object.h"

#include <memory>

namespace tcxdoctest {

inline constexpr const char* kFitnessProtocols =
    "P000 L001 A010 A100 D110 A906 D1015 A1000 D1009 A302 D311 D1018 A1002 D1008 A1003 D1003 A1005 D1005 A1016 D1016 "
    "A1018 D1006 A1007 D1007 A1008 D1012 A1013 D1014 A1014 D1017";

class SimDevice {
 public:
  explicit SimDevice(usbsim::SimFitnessData fitness) {
    usbsim::SimPacketDeviceData data;
    data.protocols = kFitnessProtocols;
    data.fitness = std::move(fitness);
    mDevice = std::make_shared<usbsim::SimPacketDevice>(std::move(data));
    mBackend = std::make_shared<usbsim::SimUsbBackend>(mDevice);
    iou::SetUsbConfig({0x2AD4, mBackend});
    mLink = std::make_unique<iou::UsbLink_t>(mCancel, mBackend->PortPath(), iou::UsbLink_t::eNoPacketChecking, 3000);
    mChannel = std::make_unique<ftx::Channel_t>(*mLink);
  }
  ~SimDevice() {
    mChannel.reset();
    mLink.reset();
    iou::SetUsbConfig({});
  }
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  const ftx::Channel_t& Channel() const { return *mChannel; }

 private:
  thr::CancelRequestedFunctor_t mCancel;
  std::shared_ptr<usbsim::SimPacketDevice> mDevice;
  std::shared_ptr<usbsim::SimUsbBackend> mBackend;
  std::unique_ptr<iou::UsbLink_t> mLink;
  std::unique_ptr<ftx::Channel_t> mChannel;
};

// The device's epoch (1989-12-31 00:00:00 UTC) in Unix seconds.
inline constexpr int64_t kDeviceEpoch = 631065600;

}  // namespace tcxdoctest
