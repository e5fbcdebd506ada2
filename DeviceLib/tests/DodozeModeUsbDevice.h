// A packet-protocol device of tools/usbsim on simulated USB pipes, in process, as the tests of the
// USB devices meet it: the kinds registered and the device's mount point made; its end takes them
// down again.
#pragma once

#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDeviceAgent.h"
#include "DeviceLib/DeviceIO/DodozeMode/UsbDodozeMode.h"
#include "IOU/IOU_UsbLink.h"
#include "SimUsbBackend.h"
#include "tests/support/TestEnv.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

class DodozeModeUsbDevice {
 public:
  // The unit id usbsim's packet-protocol device reports.
  static constexpr quint32 kSimUnitId = 3456789012u;

  DodozeModeUsbDevice() = default;
  DodozeModeUsbDevice(const DodozeModeUsbDevice&) = delete;
  DodozeModeUsbDevice& operator=(const DodozeModeUsbDevice&) = delete;
  ~DodozeModeUsbDevice() {
    DeviceKinds::registerKind(kMountTypeDodozeModeUSB, nullptr);
    DeviceKinds::registerKind(kMountTypeDodozeModeANT, nullptr);
    USBDodozeModeMountPoint::setUnitIdReader(nullptr);
    iou::SetUsbConfig({});
  }

  // The device with `data` on the simulated bus, the packet-protocol kinds registered and the
  // device's mount point.
  void Start(usbsim::SimPacketDeviceData data) {
    device = std::make_shared<usbsim::SimPacketDevice>(std::move(data));
    backend = std::make_shared<usbsim::SimUsbBackend>(device);
    iou::SetUsbConfig({0x2AD4, backend});
    registerDodozeModeDevices();
    mountPoint =
        std::make_shared<USBDodozeModeMountPoint>(USBRegistryInfo{17, QString::fromStdString(backend->PortPath()), 1});
  }

  // Connects the device's agent and lists the history files it offers, the device's cache folder
  // emptied first (so every run is asked of the device).
  void listHistory(DeviceAgentPtr& agent, QStringList& listed) {
    agent = DeviceKinds::kindFor(kMountTypeDodozeModeUSB)->connect(mountPoint, nullptr);
    ASSERT_TRUE(agent);
    ostrel::test::emptyFolder(AbstractDodozeModeDeviceAgent::deviceCachePathFor(kSimUnitId));
    Error error;
    const auto files = agent->enumerateStorageLocation(kStorageLocationInternal, QString(), false, nullptr, &error);
    ASSERT_TRUE(files) << error.localizedDescription().toStdString();
    listed = *files;
  }

  std::shared_ptr<usbsim::SimPacketDevice> device;
  std::shared_ptr<usbsim::SimUsbBackend> backend;
  MountPointPtr mountPoint;
};
