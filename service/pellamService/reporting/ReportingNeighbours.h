#pragma once
// What the log report and the asset collector use of their neighbours: the device manager's
// devices, the device I/O facade on a device's internal storage, and the sync manager's
// consented upload settings. The real components implement these classes and are handed in
// through ReportingEnvironment; until then the stand-ins know no devices and no settings.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceLib/DeviceIO/TransferObject.h"  // kStorageLocationInternal
#include "platform/Error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Mount types that mean an ANT link (packet protocol over ANT, ANT-FS).
inline constexpr qint32 kMountTypeAntPacketProtocol = 2;
inline constexpr qint32 kMountTypeAntFs = 3;

// The service's record of one device (XMLDevice), as the reports read it.
class ReportDevice {
 public:
  virtual ~ReportDevice() = default;
  virtual quint32 unitID() const = 0;
  virtual QString model() const = 0;
  virtual bool isMountPointConnected() const = 0;
  virtual qint32 mountType() const = 0;
  virtual DataTypesByName nameToDataTypes() const = 0;
};
using ReportDevicePtr = std::shared_ptr<ReportDevice>;

// The device manager's list of known devices.
class ReportDeviceSource {
 public:
  virtual ~ReportDeviceSource() = default;
  virtual QList<ReportDevicePtr> getAllDevices() const = 0;
  // The ANT stick's status: 2 connected and initialised.
  virtual qint32 antHostStatus() const = 0;
};

// The device I/O facade, on the device's mount point.
class ReportDeviceIO {
 public:
  virtual ~ReportDeviceIO() = default;
  // Paths below `path` relative to it, or nothing with the error set.
  virtual std::optional<QStringList> enumerateStorageLocation(quint64 location, const ReportDevice& device,
                                                              const QString& path, bool recursive, Error* error) = 0;
  // The file's size; 0 with the error set when it cannot be examined.
  virtual qint64 fileSizeAtStorageLocation(quint64 location, const ReportDevice& device, const QString& path,
                                           Error* error) = 0;
  virtual std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const ReportDevice& device,
                                                              const QString& path, Error* error) = 0;
  virtual bool deleteFileInternal(const ReportDevice& device, const QString& path, Error* error) = 0;
  // The internal-storage files whose names match a record: the record's fileBase followed by
  // anything and, when it has one, its extension, without regard to case, in the record's
  // folder. Nothing when a folder cannot be listed. By default through enumerateStorageLocation.
  virtual std::optional<QStringList> getInternalFilesMatchingDataTypes(const QList<DeviceDataType>& dataTypes,
                                                                       const ReportDevice& device, Error* error);
};

// An address of a unit's upload settings, as the asset collector reads it.
struct AssetUploadLocation {
  QString url;
  // Uploads to the address carry the device's sign-in (the collector never sends there).
  bool requiresAuthentication = false;
};

// One data type of a unit's upload settings, as the asset collector reads it: its name, the
// addresses its files go to, the device folders to look in when the device declares none of its
// own (base name, extension and folder) and whether a delivered file is deleted from the device.
struct AssetUploadSetting {
  QString dataTypeName;
  QList<AssetUploadLocation> uploadLocations;
  QList<DeviceDataType> expectedSources;
  bool shouldDelete = false;
};

// The sync manager's consented upload settings of a unit.
class UploadSettingsSource {
 public:
  using Block = std::function<void(const QList<AssetUploadSetting>& settings, const std::optional<Error>& error)>;
  virtual ~UploadSettingsSource() = default;
  // Calls the block once.
  virtual void getConsentedUnitUploadSettings(quint32 unitId, bool isSync, Block completionBlock) = 0;
};

// The components in use; the stand-ins until the real ones are set.
class ReportingEnvironment {
 public:
  static std::shared_ptr<ReportDeviceSource> deviceSource();
  static std::shared_ptr<ReportDeviceIO> deviceIO();
  static std::shared_ptr<UploadSettingsSource> uploadSettingsSource();
  static void setDeviceSource(std::shared_ptr<ReportDeviceSource> source);
  static void setDeviceIO(std::shared_ptr<ReportDeviceIO> io);
  static void setUploadSettingsSource(std::shared_ptr<UploadSettingsSource> source);
};
