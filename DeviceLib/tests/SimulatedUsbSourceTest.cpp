// Detection over the simulated USB devices: with the setting "usb_simulated_devices_socket" the
// udev source lists usbsim's device by its port path and reports its detach and attach.

#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "DeviceLib/Detection/UdevSource.h"
#include "SimUsbBackend.h"
#include "platform/UserDefaults.h"
#include "usb-io/UsbBackendServer.h"

#include <QDir>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

namespace {

TEST(SimulatedUsbSource, ListsAndWatchesTheSimulatedDeviceByPortPath) {
  auto device = std::make_shared<usbsim::SimPacketDevice>(usbsim::SimPacketDeviceData{});
  auto simulated = std::make_shared<usbsim::SimUsbBackend>(device);
  const QString socket = QDir::tempPath() + QStringLiteral("/usbsim-source-%1.sock").arg(::getpid());
  UsbBackendServer server(simulated, socket.toStdString());
  ASSERT_TRUE(server.Start());
  platform::UserDefaults::setStandardDomain(QStringLiteral("com.dodoze.vastel.service"));
  platform::UserDefaults::standard().setString(socket, QStringLiteral("usb_simulated_devices_socket"));

  const std::shared_ptr<UdevSource> source = UdevSource::configured();
  ASSERT_NE(source, UdevSource::system());
  const QList<UsbDeviceEntry> devices = source->usbDevices();
  ASSERT_EQ(devices.size(), 1);
  EXPECT_EQ(devices[0].portPath, QStringLiteral("1-4"));
  EXPECT_TRUE(USBDodozeDeviceFinderUtils::isDodozeDevice(devices[0]));
  const QList<USBRegistryInfo> paths = USBDodozeDeviceFinderUtils::connectedPaths(*source);
  ASSERT_EQ(paths.size(), 1);
  EXPECT_EQ(paths[0].ioPath, QStringLiteral("1-4"));
  EXPECT_EQ(paths[0].usbType, kUsbTypeDodozeMode);

  std::unique_ptr<UsbMonitor> monitor = source->createUsbMonitor();
  ASSERT_TRUE(monitor);
  simulated->Unplug();
  pollfd pfd{monitor->fd(), POLLIN, 0};
  ASSERT_GT(::poll(&pfd, 1, 5000), 0);
  const QList<UsbEvent> events = monitor->receive();
  ASSERT_FALSE(events.isEmpty());
  EXPECT_EQ(events[0].action, UsbEvent::Detached);
  EXPECT_EQ(events[0].device.portPath, QStringLiteral("1-4"));
  platform::UserDefaults::standard().setString(QString(), QStringLiteral("usb_simulated_devices_socket"));
}

}  // namespace
