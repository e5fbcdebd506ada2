#pragma once
// Where a device is reached: a volume, a USB device in the maker's packet-protocol mode, an MTP
// device or an updatable map card. Every file operation names its device by a mount point, and
// the device I/O facade keeps one agent per mount point.
//
// Mount points are shared objects (MountPointPtr). Two mount points are equal when they are of
// the same kind and name the same volume or device; the identifier is not part of equality.

#include "DeviceFoundation/MediaItems.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "core/device/Capabilities.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

class Coder;
class Decoder;
class MountPoint;
using MountPointPtr = std::shared_ptr<MountPoint>;
using StorageLocations = QMap<QString, ExternalStorageLocation>;

// The storage slots a device's description declares (its "Map" card and the like), set by
// whoever loads the device and read from any thread; kept with the mount point in its archive.
class StorageSlots {
 public:
  StorageSlots() = default;
  StorageSlots(const StorageSlots& other) : mLocations(other.get()) {}
  StorageSlots& operator=(const StorageSlots& other);
  std::optional<StorageLocations> get() const;
  void set(const std::optional<StorageLocations>& locations);
  void encode(Coder& coder) const;
  // Archives written before the slots were kept end before them: nothing is read then.
  void decode(Decoder& decoder);

 private:
  mutable std::mutex mMutex;
  std::optional<StorageLocations> mLocations;
};

class MountPoint {
 public:
  virtual ~MountPoint();

  virtual qint32 mountType() const = 0;
  virtual bool connected() const = 0;
  // Compared by the device I/O facade: a larger identifier means a newer connection.
  virtual quint64 identifier() const { return 1; }
  // A mount point of the same kind marked not connected.
  virtual MountPointPtr disconnectedRepresentation() const = 0;
  // The volume of file-system mount points.
  virtual std::optional<QUrl> volume() const { return std::nullopt; }
  // The volume's local path, empty without one.
  QString volumePath() const;
  // The volume as it was when the mount point was made (when the device was detected): its path
  // and identity. Empty for mount points without a volume; without an identity for one that was
  // read back from an archive or a message, or made while no folder was at its path.
  virtual DetectedVolume detectedVolume() const { return {}; }

  virtual bool isEqual(const MountPoint& other) const = 0;
  virtual size_t hash() const = 0;
  virtual QString description() const = 0;
  // Writes the mount point as an object (a record of its class).
  virtual void encodeObject(Coder& coder) const = 0;
};

bool sameMountPoint(const MountPointPtr& a, const MountPointPtr& b);

// A mount point as an object of the IPC coder, and back (nothing for nil or another kind).
void encodeMountPoint(Coder& coder, const MountPointPtr& mountPoint);
MountPointPtr decodeMountPoint(Decoder& decoder);

// A directory URL for a volume path, in one normal form (no trailing slash).
QUrl volumeUrlForPath(const QString& path);

// A mass-storage volume (mount type 0).
class MassStorageMountPoint : public MountPoint {
 public:
  static constexpr char kClassName[] = "MassStorageMountPoint";

  MassStorageMountPoint() = default;
  // Connected when a folder exists at the volume's path now; that folder's identity is kept.
  explicit MassStorageMountPoint(const QUrl& volume);
  // The volume as detection saw it (Workspace::detectedVolume), with the identity it read then;
  // connected when that identity is valid and the volume has not left since.
  explicit MassStorageMountPoint(const DetectedVolume& volume);
  static std::shared_ptr<MassStorageMountPoint> create(const QUrl& volume) {
    return std::make_shared<MassStorageMountPoint>(volume);
  }
  static std::shared_ptr<MassStorageMountPoint> create(const DetectedVolume& volume) {
    return std::make_shared<MassStorageMountPoint>(volume);
  }

  qint32 mountType() const override { return kMountTypeMassStorage; }
  bool connected() const override { return mConnected; }
  MountPointPtr disconnectedRepresentation() const override;
  std::optional<QUrl> volume() const override { return mVolume; }
  DetectedVolume detectedVolume() const override;
  bool isEqual(const MountPoint& other) const override;
  size_t hash() const override;
  QString description() const override;
  void encodeObject(Coder& coder) const override;

  // The device's storage slots, from its description file; set by whoever loads the device.
  std::optional<StorageLocations> externalStorageLocations() const { return mSlots.get(); }
  void setExternalStorageLocations(const std::optional<StorageLocations>& locations) { mSlots.set(locations); }

  void encodeWithCoder(Coder& coder) const;
  static MassStorageMountPoint initWithCoder(Decoder& decoder);

 private:
  std::optional<QUrl> mVolume;
  bool mConnected = false;
  VolumeIdentity mIdentity;  // not archived: a volume's identity lasts one mount
  StorageSlots mSlots;
};

// An updatable map card mounted on its own (mount type 5).
class DodozeSdMountPoint : public MountPoint {
 public:
  static constexpr char kClassName[] = "DodozeSdMountPoint";

  DodozeSdMountPoint() = default;  // the disconnected form
  explicit DodozeSdMountPoint(const QUrl& volume);

  qint32 mountType() const override { return kMountTypeSDCard; }
  bool connected() const override { return mConnected; }
  MountPointPtr disconnectedRepresentation() const override { return std::make_shared<DodozeSdMountPoint>(); }
  std::optional<QUrl> volume() const override { return mVolume; }
  DetectedVolume detectedVolume() const override;
  std::optional<QUrl> getVolume() const { return mVolume; }
  // Taken when the mount point was made; empty after decoding.
  const QString& storedVolumePath() const { return mVolumePath; }
  bool isEqual(const MountPoint& other) const override;
  size_t hash() const override;
  QString description() const override;
  void encodeObject(Coder& coder) const override;

  void encodeWithCoder(Coder& coder) const;
  static DodozeSdMountPoint initWithCoder(Decoder& decoder);

 private:
  std::optional<QUrl> mVolume;
  QString mVolumePath;
  bool mConnected = false;
  VolumeIdentity mIdentity;  // not archived
};

// The packet-protocol mount points (over USB and over ANT): they name the device's unit id.
class DodozeModeMountPoint {
 public:
  virtual ~DodozeModeMountPoint();
  // 0 when none was read.
  virtual quint32 deviceID() const = 0;
};

// A USB device as the detector found it: the system's id of the device, its sysfs path and
// its USB type (1 packet protocol, 2 MTP).
struct USBRegistryInfo {
  quint64 ioId = 0;
  QString ioPath;
  qint32 usbType = 0;
};

// The mount point of a packet-protocol USB device (mount type 1). The packet-protocol kind
// supplies the device's unit id through the unit-id reader it installs (it opens the device once
// to ask); without a reader, or when the device does not answer, the device id is 0 and the mount
// point is not connected. Equal mount points have the same registry id.
class USBDodozeModeMountPoint : public MountPoint, public DodozeModeMountPoint {
 public:
  static constexpr char kClassName[] = "USBDodozeModeMountPoint";
  using UnitIdReader = quint32 (*)(const USBRegistryInfo&);

  USBDodozeModeMountPoint() = default;
  explicit USBDodozeModeMountPoint(const USBRegistryInfo& info);

  static void setUnitIdReader(UnitIdReader reader);

  qint32 mountType() const override { return kMountTypeDodozeModeUSB; }
  bool connected() const override { return mDeviceID != 0; }
  MountPointPtr disconnectedRepresentation() const override;
  quint32 deviceID() const override { return mDeviceID; }
  const USBRegistryInfo& registryInfo() const { return mInfo; }
  bool isEqual(const MountPoint& other) const override;
  size_t hash() const override;
  QString description() const override;
  void encodeObject(Coder& coder) const override;

  void encodeWithCoder(Coder& coder) const;
  static USBDodozeModeMountPoint initWithCoder(Decoder& decoder);

 private:
  USBRegistryInfo mInfo;
  quint32 mDeviceID = 0;
};

// The mount point of an MTP device (mount type 4), named by its USB serial number. Its
// identifier is its creation time in milliseconds since 2001-01-01 UTC; 0 for a placeholder
// or a decoded one. The MTP connection fills in the storage slots its description declares.
class MtpMountPoint : public MountPoint {
 public:
  static constexpr char kClassName[] = "MtpMountPoint";

  MtpMountPoint() = default;
  explicit MtpMountPoint(const QString& serialNumber, bool connected = true);

  qint32 mountType() const override { return kMountTypeMTP; }
  bool connected() const override { return mConnected; }
  quint64 identifier() const override { return mIdentifier; }
  MountPointPtr disconnectedRepresentation() const override;
  const QString& serialNumber() const { return mSerialNumber; }
  bool isEqual(const MountPoint& other) const override;
  size_t hash() const override;
  QString description() const override;
  void encodeObject(Coder& coder) const override;

  std::optional<StorageLocations> externalStorageLocations() const { return mSlots.get(); }
  void setExternalStorageLocations(const std::optional<StorageLocations>& locations) { mSlots.set(locations); }

  // The serial number, the connected flag and the storage slots (the identifier is not kept).
  void encodeWithCoder(Coder& coder) const;
  static MtpMountPoint initWithCoder(Decoder& decoder);

 private:
  QString mSerialNumber;
  bool mConnected = false;
  quint64 mIdentifier = 0;
  StorageSlots mSlots;
};

Q_DECLARE_METATYPE(MountPointPtr)
Q_DECLARE_METATYPE(MassStorageMountPoint)
Q_DECLARE_METATYPE(DodozeSdMountPoint)
Q_DECLARE_METATYPE(USBDodozeModeMountPoint)
Q_DECLARE_METATYPE(MtpMountPoint)
