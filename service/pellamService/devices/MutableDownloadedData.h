#pragma once
// What the service knows of a device from the maker's device-information service, shared by
// the two records the device manager keeps: the managed device (XMLDevice) and the new device
// not added yet (ServiceDeviceInfo). Both also answer the device's identity and mount point.
//
// Records are shared between the main thread, the library load and operations, so every
// field is read and written under the record's own lock; getters return copies.

#include "DeviceLib/DeviceIO/MountPoint.h"
#include "core/device/Capabilities.h"
#include "core/device/DeviceRecords.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <mutex>
#include <optional>

class MutableDownloadedData {
 public:
  // The server-supplied fields as plain values.
  struct DownloadedFields {
    QString imagePath;
    QString serialNumber;
    qint32 externalMediaType = kExternalMediaUnknown;
    std::optional<Capabilities> capabilities;
    qint32 mapStorageLocation = kMapStorageUnspecified;
    QList<Hyperlink> manuals;
    QString faqUrl;
    std::optional<bool> supportedByKinexa;  // none until a flag was stored
    QString model;
    bool isDualFitnessWellness = false;
    QDateTime unitDisplayInfoExpiration;
    bool needsUpdateTxt = false;
  };

  virtual ~MutableDownloadedData();
  MutableDownloadedData(const MutableDownloadedData&) = delete;
  MutableDownloadedData& operator=(const MutableDownloadedData&) = delete;

  // Identity and mount point.
  virtual quint32 unitID() const = 0;
  virtual quint16 deviceType() const = 0;
  virtual quint16 manufacturerID() const = 0;
  virtual qint32 pairingStatus() const = 0;
  virtual QString softwarePartNumber() const = 0;
  virtual std::optional<DeviceNetwork> deviceNetwork() const = 0;
  virtual MountPointPtr mountPoint() const = 0;
  // True for the managed record, which also keeps the user's settings and history.
  virtual bool isManagedRecord() const = 0;

  QString imagePath() const;
  void setImagePath(const QString& path);
  QString serialNumber() const;
  void setSerialNumber(const QString& serialNumber);
  qint32 externalMediaType() const;
  void setExternalMediaType(qint32 type);
  std::optional<Capabilities> capabilities() const;
  void setCapabilities(const std::optional<Capabilities>& capabilities);
  qint32 mapStorageLocation() const;
  void setMapStorageLocation(qint32 location);
  QList<Hyperlink> manuals() const;
  void setManuals(const QList<Hyperlink>& manuals);
  QString faqUrl() const;
  void setFaqUrl(const QString& url);
  QString model() const;
  void setModel(const QString& model);
  bool isDualFitnessWellness() const;
  void setIsDualFitnessWellness(bool value);
  QDateTime unitDisplayInfoExpiration() const;
  void setUnitDisplayInfoExpiration(const QDateTime& date);
  bool needsUpdateTxt() const;
  void setNeedsUpdateTxt(bool value);

  // The stored flag once one was stored, else what the capabilities say (NO without any).
  virtual bool isSupportedByKinexa() const;
  void setIsSupportedByKinexa(bool supported);
  bool isSupportedByKinexaSet() const;

  DownloadedFields downloadedFields() const;
  // Takes over the server information of another record; the model only when this one has none.
  void updateDownloadedData(const MutableDownloadedData& source);

  // The mount point's type (-1 without one), connection and volume path.
  qint32 mountType() const;
  bool isMountPointConnected() const;
  QString volumePath() const;

 protected:
  MutableDownloadedData() = default;

  // Guards every field of the record (derived classes' too).
  mutable std::recursive_mutex mRecordMutex;
  DownloadedFields mDownloaded;
};
