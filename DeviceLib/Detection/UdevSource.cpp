#include "DeviceLib/Detection/UdevSource.h"

#include "DeviceLib/Detection/UdevModule.h"
#include "platform/Log.h"
#include "platform/Modules.h"
#include "platform/UserDefaults.h"
#include "usb-io/SocketUsbBackend.h"

namespace {

// The source of a program whose udev module is missing (its load said why): it knows no device.
class MissingUdevSource : public UdevSource {
 public:
  std::optional<BlockDeviceIdentity> blockDevice(quint32, quint32) override { return std::nullopt; }
  QList<UsbDeviceEntry> usbDevices() override { return {}; }
  std::unique_ptr<UsbMonitor> createUsbMonitor() override { return nullptr; }
};

void logUdevNote(const char* text) { DLOG_INFO("{}", text); }

// The system's source from the udev module, loaded at the first question to udev.
std::shared_ptr<UdevSource> loadSystemSource() {
  const platform::ModuleEntry module =
      platform::loadModuleEntry(QLatin1String(kUdevModuleName), kUdevModuleEntry, QStringLiteral("udev"));
  UdevSource* source = module.entry ? reinterpret_cast<OstrelUdevSourceNew>(module.entry)(logUdevNote) : nullptr;
  if (!source) {
    DLOG_ERROR("{}", module.fault);
    return std::make_shared<MissingUdevSource>();
  }
  DLOG_INFO("Loaded the udev module {}", module.path);
  return std::shared_ptr<UdevSource>(source);
}

// USB devices and their events from the simulated devices' socket (tools/usbsim); block
// devices from the system.
class SocketUdevSource : public UdevSource {
 public:
  explicit SocketUdevSource(const QString& path) : mBackend(std::make_shared<SocketUsbBackend>(path.toStdString())) {}

  std::optional<BlockDeviceIdentity> blockDevice(quint32 major, quint32 minor) override {
    return UdevSource::system()->blockDevice(major, minor);
  }
  QList<UsbDeviceEntry> usbDevices() override {
    QList<UsbDeviceEntry> out;
    for (const UsbDeviceRecord& record : mBackend->ListDevices()) out.append(entry(record));
    return out;
  }
  std::unique_ptr<UsbMonitor> createUsbMonitor() override {
    std::unique_ptr<UsbHotplugMonitor> monitor = mBackend->MonitorHotplug();
    if (!monitor) {
      DLOG_INFO("Could not watch the simulated USB devices");
      return nullptr;
    }
    return std::make_unique<Monitor>(std::move(monitor));
  }

 private:
  static UsbDeviceEntry entry(const UsbDeviceRecord& record) {
    UsbDeviceEntry out;
    out.syspath = QString::fromStdString(record.portPath);
    out.vendorId = record.vendorId;
    out.productId = record.productId;
    out.serial = QString::fromStdString(record.serial);
    out.busnum = record.busNumber;
    out.devnum = record.address;
    out.portPath = QString::fromStdString(record.portPath);
    return out;
  }
  class Monitor : public UsbMonitor {
   public:
    explicit Monitor(std::unique_ptr<UsbHotplugMonitor> monitor) : mMonitor(std::move(monitor)) {}
    int fd() const override { return mMonitor->Fd(); }
    QList<UsbEvent> receive() override {
      QList<UsbEvent> out;
      for (const UsbHotplugEvent& event : mMonitor->Receive())
        out.append({event.attached ? UsbEvent::Attached : UsbEvent::Detached, entry(event.device)});
      return out;
    }

   private:
    std::unique_ptr<UsbHotplugMonitor> mMonitor;
  };
  std::shared_ptr<SocketUsbBackend> mBackend;
};

}  // namespace

QString UdevSource::simulatedDevicesSocket() {
  if (platform::UserDefaults::standardDomain().isEmpty()) return {};
  return platform::UserDefaults::standard().stringForKey(QStringLiteral("usb_simulated_devices_socket"));
}

std::shared_ptr<UdevSource> UdevSource::configured() {
  const QString socket = simulatedDevicesSocket();
  if (socket.isEmpty()) return system();
  return std::make_shared<SocketUdevSource>(socket);
}

std::shared_ptr<UdevSource> UdevSource::system() {
  static const std::shared_ptr<UdevSource> instance = loadSystemSource();
  return instance;
}
