#pragma once
// The protocol every device agent implements (one way of reaching a device: mass storage, MTP,
// the packet protocol over USB or ANT, ANT-FS), and the media protocol of agents that serve
// media. Paths are relative to the root of the storage location, with "/" as separator.
//
// Error out-parameters may be null. "Internal" and "SD" forms behave as the storage-location
// form with location 1 and 2.

#include "DeviceFoundation/MediaItems.h"
#include "DeviceLib/DeviceErrors.h"
#include "DeviceLib/DeviceIO/MountPoint.h"
#include "DeviceLib/DeviceIO/TransferObject.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

using ProgressPtr = std::shared_ptr<ProgressDelegate>;

// File-attribute keys of `fileAttributesAtStorageLocation`.
inline const QString kFileSizeAttribute = QStringLiteral("NSFileSize");
inline const QString kFileModificationDateAttribute = QStringLiteral("NSFileModificationDate");
inline const QString kFileTypeAttribute = QStringLiteral("NSFileType");
inline const QString kFileTypeRegular = QStringLiteral("NSFileTypeRegular");
inline const QString kFileTypeDirectory = QStringLiteral("NSFileTypeDirectory");
inline const QString kFileTypeSymbolicLink = QStringLiteral("NSFileTypeSymbolicLink");
inline const QString kFileTypeUnknown = QStringLiteral("NSFileTypeUnknown");

// That error for a mount type.
Error unsupportedMountTypeError(qint32 mountType);

class DeviceAgent {
 public:
  virtual ~DeviceAgent();

  // Regular files (or directories) below the directory; recursive paths are relative to it.
  virtual std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                              const ProgressPtr& progress, Error* error) = 0;
  std::optional<QStringList> enumerateInternal(const QString& path, bool recursive, const ProgressPtr& progress,
                                               Error* error) {
    return enumerateStorageLocation(kStorageLocationInternal, path, recursive, progress, error);
  }
  std::optional<QStringList> enumerateSD(const QString& path, bool recursive, Error* error) {
    return enumerateStorageLocation(kStorageLocationSD, path, recursive, nullptr, error);
  }
  virtual std::optional<QStringList> enumerateDirectoriesAtStorageLocation(quint64 location, const QString& path,
                                                                           bool recursive, Error* error) = 0;
  std::optional<QStringList> enumerateDirectoriesInternal(const QString& path, bool recursive, Error* error) {
    return enumerateDirectoriesAtStorageLocation(kStorageLocationInternal, path, recursive, error);
  }
  std::optional<QStringList> enumerateDirectoriesSD(const QString& path, bool recursive, Error* error) {
    return enumerateDirectoriesAtStorageLocation(kStorageLocationSD, path, recursive, error);
  }

  virtual bool fileExistsAtStorageLocation(quint64 location, const QString& path) = 0;
  bool fileExistsInternal(const QString& path) { return fileExistsAtStorageLocation(kStorageLocationInternal, path); }
  bool fileExistsSD(const QString& path) { return fileExistsAtStorageLocation(kStorageLocationSD, path); }
  virtual bool directoryExistsAtStorageLocation(quint64 location, const QString& path) = 0;
  bool directoryExistsInternal(const QString& path) {
    return directoryExistsAtStorageLocation(kStorageLocationInternal, path);
  }
  bool directoryExistsSD(const QString& path) { return directoryExistsAtStorageLocation(kStorageLocationSD, path); }

  // Forget what is known of the SD card.
  virtual void refreshSD() = 0;

  // One object (none is a success), or each object in order, stopping at the first failure.
  bool transferFile(const std::optional<TransferObject>& object, const ProgressPtr& progress, Error* error) {
    if (!object) return true;
    return transferFiles({*object}, progress, error);
  }
  virtual bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) = 0;

  // A file that does not exist counts as deleted.
  virtual bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) = 0;
  bool deleteFileInternal(const QString& path, Error* error) {
    return deleteFileAtStorageLocation(kStorageLocationInternal, path, error);
  }
  bool deleteFileSD(const QString& path, Error* error) {
    return deleteFileAtStorageLocation(kStorageLocationSD, path, error);
  }
  virtual bool deleteDirectoryAtStorageLocation(quint64 location, const QString& path, Error* error) = 0;
  bool deleteDirectoryInternal(const QString& path, Error* error) {
    return deleteDirectoryAtStorageLocation(kStorageLocationInternal, path, error);
  }
  bool deleteDirectorySD(const QString& path, Error* error) {
    return deleteDirectoryAtStorageLocation(kStorageLocationSD, path, error);
  }

  virtual std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) = 0;
  std::optional<QByteArray> readFileInternal(const QString& path, Error* error) {
    return readFileAtStorageLocation(kStorageLocationInternal, path, error);
  }
  std::optional<QByteArray> readFileSD(const QString& path, Error* error) {
    return readFileAtStorageLocation(kStorageLocationSD, path, error);
  }

  virtual std::optional<QByteArray> readWifi(const QString& path, Error* error) = 0;
  virtual std::optional<QByteArray> verifyWifi(const QString& path, Error* error) = 0;
  virtual bool writeWifi(const QString& path, const QByteArray& data, const ProgressPtr& progress, Error* error) = 0;

  // 0 when the value cannot be read.
  virtual quint64 totalCapacityOfStorageLocation(quint64 location, Error* error) = 0;
  quint64 totalInternalCapacity(Error* error) {
    return totalCapacityOfStorageLocation(kStorageLocationInternal, error);
  }
  quint64 totalSDCapacity(Error* error) { return totalCapacityOfStorageLocation(kStorageLocationSD, error); }
  virtual quint64 freeSpaceOfStorageLocation(quint64 location, Error* error) = 0;
  quint64 freeInternalSpace(Error* error) { return freeSpaceOfStorageLocation(kStorageLocationInternal, error); }
  quint64 freeSDSpace(Error* error) { return freeSpaceOfStorageLocation(kStorageLocationSD, error); }
  virtual quint64 fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) = 0;
  quint64 fileSizeInternal(const QString& path, Error* error) {
    return fileSizeAtStorageLocation(kStorageLocationInternal, path, error);
  }
  quint64 fileSizeSD(const QString& path, Error* error) {
    return fileSizeAtStorageLocation(kStorageLocationSD, path, error);
  }
  virtual std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                                     Error* error) = 0;
  std::optional<QVariantMap> fileAttributesInternal(const QString& path, Error* error) {
    return fileAttributesAtStorageLocation(kStorageLocationInternal, path, error);
  }
  std::optional<QVariantMap> fileAttributesSD(const QString& path, Error* error) {
    return fileAttributesAtStorageLocation(kStorageLocationSD, path, error);
  }

  virtual bool authenticate(Error* error) = 0;
  virtual bool factoryReset(Error* error) = 0;
  virtual bool isSDWritable() = 0;
  virtual bool eject() = 0;
  virtual bool remountToMassStorage(Error* error) = 0;
  virtual bool supportsRemountToMassStorage() = 0;
  virtual bool supportsSetTime() = 0;
  virtual bool setTime(const QDateTime& time, Error* error) = 0;
  // The MTP extension version of an MTP device; null otherwise.
  virtual QString getMtpVersion() = 0;
  virtual MountPointPtr mountPoint() const = 0;

  // Called by the facade when the device disconnects.
  virtual void close() {}
};

// Agents of devices that hold media (MTP devices).
class MediaIO {
 public:
  virtual ~MediaIO();
  virtual QList<DFPlaylistMediaItem> getPlaylistMediaItems() = 0;
  virtual std::optional<QImage> getAlbumArtForTrack(const QString& trackPath) = 0;
  virtual QList<DFMediaItem> getMediaItems() = 0;
  virtual quint64 getMediaCapacityUsed() = 0;
  virtual QString getMediaPodcastsPath() = 0;
  virtual QString getMediaAudiobooksPath() = 0;
  virtual QString getMediaPlaylistsPath() = 0;
  virtual QString getMediaTracksPath() = 0;
};

using DeviceAgentPtr = std::shared_ptr<DeviceAgent>;

// Makes the agent that fits a mount point. Mass storage and SD cards get the mass-storage
// agent; the other kinds get the agent their module registers. A kind without one answers
// nothing with error 3328 ("not supported").
class DeviceAgentFactory {
 public:
  using Maker = DeviceAgentPtr (*)(const MountPointPtr& mountPoint, Error* error);
  static DeviceAgentPtr deviceAgentForMountPoint(const MountPointPtr& mountPoint, Error* error);
  // Installs the maker of a mount type (packet protocol 1 and 2, ANT-FS 3, MTP 4).
  static void registerAgentMaker(qint32 mountType, Maker maker);
};

class DeviceAgentUtils {
 public:
  // Replaces the error by one of "DeviceErrorDomain" (file-system errors to the device codes),
  // keeping the old one as its underlying error.
  static void translateError(Error* error);
};
