// The udev module (UdevModule.h): the system's udev through libudev.

#include "DeviceLib/Detection/UdevModule.h"
#include "DeviceLib/Detection/UdevSource.h"

#include <QByteArray>
#include <QStringList>
#include <libudev.h>
#include <mutex>
#include <sys/sysmacros.h>

namespace {

using Note = void (*)(const char* text);

QString text(const char* value) { return value ? QString::fromUtf8(value) : QString(); }

QString property(udev_device* device, const char* name) { return text(udev_device_get_property_value(device, name)); }

quint16 hexValue(const char* value) { return value ? quint16(QByteArray(value).toUShort(nullptr, 16)) : 0; }

UsbDeviceEntry usbEntry(udev_device* device) {
  UsbDeviceEntry out;
  out.syspath = text(udev_device_get_syspath(device));
  // Attributes are gone in a detach event; the event's properties still hold the ids.
  const char* vendor = udev_device_get_sysattr_value(device, "idVendor");
  const char* product = udev_device_get_sysattr_value(device, "idProduct");
  if (vendor && product) {
    out.vendorId = hexValue(vendor);
    out.productId = hexValue(product);
  } else {
    const QStringList parts = property(device, "PRODUCT").split(QLatin1Char('/'));
    if (parts.size() >= 2) {
      out.vendorId = quint16(parts[0].toUShort(nullptr, 16));
      out.productId = quint16(parts[1].toUShort(nullptr, 16));
    }
  }
  out.serial = property(device, "ID_SERIAL_SHORT");
  if (out.serial.isEmpty()) out.serial = text(udev_device_get_sysattr_value(device, "serial"));
  out.busnum = property(device, "BUSNUM").toUInt();
  out.devnum = property(device, "DEVNUM").toUInt();
  out.portPath = text(udev_device_get_sysname(device));
  return out;
}

class LibUdevMonitor : public UsbMonitor {
 public:
  LibUdevMonitor(udev* context, udev_monitor* monitor) : mContext(context), mMonitor(monitor) {}
  ~LibUdevMonitor() override {
    udev_monitor_unref(mMonitor);
    udev_unref(mContext);
  }
  int fd() const override { return udev_monitor_get_fd(mMonitor); }
  QList<UsbEvent> receive() override {
    QList<UsbEvent> out;
    while (udev_device* device = udev_monitor_receive_device(mMonitor)) {
      const QString action = text(udev_device_get_action(device));
      if (action == QLatin1String("add") || action == QLatin1String("remove")) {
        out.append({action == QLatin1String("add") ? UsbEvent::Attached : UsbEvent::Detached, usbEntry(device)});
      }
      udev_device_unref(device);
    }
    return out;
  }

 private:
  udev* mContext;
  udev_monitor* mMonitor;
};

class LibUdevSource : public UdevSource {
 public:
  explicit LibUdevSource(Note note) : mContext(udev_new()), mNote(note) {}
  ~LibUdevSource() override {
    if (mContext) udev_unref(mContext);
  }

  std::optional<BlockDeviceIdentity> blockDevice(quint32 major, quint32 minor) override {
    if (!mContext || major == 0) return std::nullopt;
    std::lock_guard lock(mMutex);
    udev_device* device = udev_device_new_from_devnum(mContext, 'b', makedev(major, minor));
    if (!device) return std::nullopt;
    BlockDeviceIdentity out;
    out.bus = property(device, "ID_BUS");
    out.vendorId = property(device, "ID_VENDOR_ID");
    out.productId = property(device, "ID_MODEL_ID");
    out.serial = property(device, "ID_SERIAL_SHORT");
    out.model = property(device, "ID_MODEL");
    out.fsUuid = property(device, "ID_FS_UUID");
    out.fsLabel = property(device, "ID_FS_LABEL");
    // The disk holds the removable flag; a partition's parent is its disk.
    udev_device* disk = device;
    if (text(udev_device_get_devtype(device)) == QLatin1String("partition")) {
      if (udev_device* parent = udev_device_get_parent_with_subsystem_devtype(device, "block", "disk")) disk = parent;
    }
    const QString removable = text(udev_device_get_sysattr_value(disk, "removable"));
    const bool onMmc = udev_device_get_parent_with_subsystem_devtype(disk, "mmc", nullptr) != nullptr;
    if (out.bus.isEmpty() && onMmc) out.bus = QStringLiteral("mmc");
    if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(disk, "usb", "usb_device")) {
      out.usbLocation = text(udev_device_get_syspath(usb));
      out.usbSerial = text(udev_device_get_sysattr_value(usb, "serial")).trimmed();
      if (out.vendorId.isEmpty()) out.vendorId = text(udev_device_get_sysattr_value(usb, "idVendor"));
      if (out.productId.isEmpty()) out.productId = text(udev_device_get_sysattr_value(usb, "idProduct"));
      if (out.bus.isEmpty()) out.bus = QStringLiteral("usb");
    }
    // Removable media, USB disks and memory cards count as removable volumes.
    out.removable = removable == QLatin1String("1") || out.bus == QLatin1String("usb") || onMmc;
    udev_device_unref(device);
    return out;
  }

  QList<UsbDeviceEntry> usbDevices() override {
    QList<UsbDeviceEntry> out;
    if (!mContext) return out;
    std::lock_guard lock(mMutex);
    udev_enumerate* enumerate = udev_enumerate_new(mContext);
    udev_enumerate_add_match_subsystem(enumerate, "usb");
    udev_enumerate_add_match_property(enumerate, "DEVTYPE", "usb_device");
    udev_enumerate_scan_devices(enumerate);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
      if (udev_device* device = udev_device_new_from_syspath(mContext, udev_list_entry_get_name(entry))) {
        out.append(usbEntry(device));
        udev_device_unref(device);
      }
    }
    udev_enumerate_unref(enumerate);
    return out;
  }

  std::unique_ptr<UsbMonitor> createUsbMonitor() override {
    udev* context = udev_new();
    if (!context) return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor) {
      note("Could not open the udev monitor");
      udev_unref(context);
      return nullptr;
    }
    udev_monitor_filter_add_match_subsystem_devtype(monitor, "usb", "usb_device");
    if (udev_monitor_enable_receiving(monitor) < 0) {
      note("Could not start receiving udev events");
      udev_monitor_unref(monitor);
      udev_unref(context);
      return nullptr;
    }
    return std::make_unique<LibUdevMonitor>(context, monitor);
  }

 private:
  void note(const char* text) const {
    if (mNote) mNote(text);
  }

  udev* mContext;
  Note mNote;
  std::mutex mMutex;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) UdevSource* ostrel_udev_source_new(Note note) {
  return new LibUdevSource(note);
}
