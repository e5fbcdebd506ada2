#pragma once
// The questions device detection asks of the computer: which volumes are the maker's devices
// or map cards, the USB device behind a volume, which USB devices are the maker's (and in
// which mode), which attached devices are not served, and the built-in description of two
// legacy watch models.

#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceDataTypes/DodozeDevice.h"
#include "core/device/DeviceRecords.h"

// The description file as the volume tests look for it (matched without regard to case).
inline const QString kDeviceDescriptionFileTest = QStringLiteral("Dodoze/DodozeDevice.XML");

class DeviceFinderUtils {
 public:
  // Volumes ("disks") of the maker's devices, and removable volumes that are not, in table order.
  static QList<VolumeInfo> createDodozeMassStorageList(const Workspace& workspace);
  static QList<VolumeInfo> createRemovableMediaList(const Workspace& workspace);
  static std::optional<VolumeInfo> createDiskForVolume(const Workspace& workspace, const QUrl& volume);
  static std::optional<QUrl> getVolumeForDisk(const VolumeInfo& disk);
  static bool isDodozeMassStorageVolume(const Workspace& workspace, const std::optional<QUrl>& volume);
  static bool isDodozeSdCardVolume(const Workspace& workspace, const std::optional<QUrl>& volume);
  // A removable volume with the map card's file (DodozeDevice.bin) at its top.
  static bool isDodozeSdCard(const std::optional<VolumeInfo>& disk);
  static bool isDodozeMassStorage(const std::optional<VolumeInfo>& disk);
  // The USB device the volume belongs to (its sysfs path); null off USB. Two volumes of one
  // device give the same text.
  static QString getUSBLocationIDFromDisk(const VolumeInfo& disk);
  // A device model from the built-in default description, filled with the device's identity.
  static DodozeDevicePtr loadCaldaneDefaultValuesWithDevice(const DodozeDevice& device);
};

// USB types of the maker's devices.
inline constexpr qint32 kUsbTypeOther = 0;
inline constexpr qint32 kUsbTypeDodozeMode = 1;
inline constexpr qint32 kUsbTypeMtp = 2;

class USBDodozeDeviceFinderUtils {
 public:
  // The maker's USB vendor id and the ANT stick's (configuration; user defaults
  // "dodoze_usb_vendor_id" and "ant_stick_usb_vendor_id" override them).
  static quint16 dodozeVendorId();
  static quint16 antStickVendorId();
  static qint32 usbTypeForProductId(qint32 productId);
  static QList<USBRegistryInfo> connectedPaths(UdevSource& udev);
  // The path a packet-protocol device is opened by: its port path (its sysfs path without one).
  static QString registryPath(const UsbDeviceEntry& device);
  // Points the packet-protocol link at the configured vendor id and, when the setting
  // "usb_simulated_devices_socket" names one, at the simulated devices.
  static void configurePacketLink();
  static bool isDodozeDevice(const UsbDeviceEntry& device) { return device.vendorId == dodozeVendorId(); }
  static bool isAntStick(const UsbDeviceEntry& device) { return device.vendorId == antStickVendorId(); }
};

// USB devices the system does not serve: one row, the satellite communicator family "Drovas".
class UnsupportedDeviceConnectionUtils {
 public:
  struct Row {
    QString kind;
    qint32 vendorId;
    qint32 productId;
  };
  static const QList<Row>& table();
  static qint32 getUnsupportedDeviceTypeFromString(const QString& kind);
  // The row a USB device matches, or nothing.
  static std::optional<Row> rowFor(const UsbDeviceEntry& device);
  static QList<UnsupportedDevice> connectedDevices(UdevSource& udev);
};
