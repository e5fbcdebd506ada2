#pragma once
// What device detection asks of udev: the identity of the block device behind a volume and of
// the file system on it, the USB devices attached now, and a monitor of USB attach and detach
// events. The system form uses libudev; tests give their own.

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// The identity of a block device (a volume's partition or disk) as udev knows it.
struct BlockDeviceIdentity {
  bool removable = false;
  QString bus;          // "usb", "mmc", "ata", ...
  QString vendorId;     // USB vendor id, 4 hex digits
  QString productId;    // USB product id, 4 hex digits
  QString serial;       // serial of the device (short form)
  QString model;        // model of the disk, as its firmware reports it
  QString usbLocation;  // sysfs path of the USB device the disk belongs to; empty off USB
  // The file system's own identity where udev read one ("ID_FS_UUID", "ID_FS_LABEL"): a FAT
  // volume's serial number, another file system's UUID. The same device plugged in again keeps
  // them; a copy of its files onto another volume does not.
  QString fsUuid{};
  QString fsLabel{};
  // The serial number the USB device the disk belongs to reports; empty off USB or without one.
  QString usbSerial{};
};

// One USB device.
struct UsbDeviceEntry {
  QString syspath;
  quint16 vendorId = 0;
  quint16 productId = 0;
  QString serial;
  quint32 busnum = 0;
  quint32 devnum = 0;
  // The bus and the chain of hub ports ("1-4.2"): the device's name while it stays on one port,
  // also across a re-enumeration. The packet-protocol link opens the device by it.
  QString portPath{};

  // A number that names the device while it stays attached: bus and address.
  quint64 registryId() const { return (quint64(busnum) << 16) | devnum; }
};

struct UsbEvent {
  enum Action { Attached, Detached };
  Action action = Attached;
  UsbDeviceEntry device;
};

class UsbMonitor {
 public:
  virtual ~UsbMonitor() = default;
  // A descriptor that becomes readable when events are waiting.
  virtual int fd() const = 0;
  // The events waiting now (one batch), in arrival order.
  virtual QList<UsbEvent> receive() = 0;
};

class UdevSource {
 public:
  virtual ~UdevSource() = default;
  // Nothing when udev has no block device with this number.
  virtual std::optional<BlockDeviceIdentity> blockDevice(quint32 major, quint32 minor) = 0;
  virtual QList<UsbDeviceEntry> usbDevices() = 0;
  // Nothing when no monitor can be made.
  virtual std::unique_ptr<UsbMonitor> createUsbMonitor() = 0;

  // The system's udev (libudev).
  static std::shared_ptr<UdevSource> system();
  // The system's udev, or the simulated USB devices' socket when the setting
  // "usb_simulated_devices_socket" names one (block devices then still come from the system).
  static std::shared_ptr<UdevSource> configured();
  // The socket the setting names, or "".
  static QString simulatedDevicesSocket();
};
