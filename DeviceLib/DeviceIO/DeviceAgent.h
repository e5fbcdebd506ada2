#pragma once
// The agent of one mount point: the "connect" half of a device kind (DeviceKind.h) hands one out
// for a connected device, and the device I/O facade keeps it while the device stays connected.
// Every file operation the service performs on a device is an operation of its agent.
//
// A kind implements the small interface at the top (list, read, write, delete, eject and the
// mount point it serves); everything below it has a shared default that fits a device without
// that feature, so a kind overrides only what its devices can do. Paths are relative to the
// root of the storage location, with "/" as separator. Paths come from description files, the
// web services and the other program: a kind whose paths name files (on a volume, in a device's
// object tree or in a cache folder on the computer) refuses a path that is absolute or has a
// ".." or NUL component before it reaches anything (checkDevicePath in VolumePaths.h, error
// 514), and a kind with a file system never follows a link out of its volume.
//
// Error out-parameters may be null. "Internal" and "SD" forms behave as the storage-location
// form with location 1 and 2. Progress delegates may be null.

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
inline const QString kFileCreationDateAttribute = QStringLiteral("NSFileCreationDate");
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

  // ==== The small interface: what every kind implements.

  // The mount point the agent serves.
  virtual MountPointPtr mountPoint() const = 0;
  // List: the regular files below the directory; recursive paths are relative to it.
  virtual std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                              const ProgressPtr& progress, Error* error) = 0;
  // Read: the whole file.
  virtual std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) = 0;
  // Write (and copy back): each object in order, in its direction, reporting progress; stops at
  // the first failure.
  virtual bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) = 0;
  // Delete: a file that does not exist counts as deleted.
  virtual bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) = 0;
  // Eject: unmount and eject the device (and its SD card); NO where the device cannot be ejected.
  virtual bool eject() = 0;

  // ==== Shared defaults.

  // The link: nothing to authenticate (YES); `close` is called by the facade when the device
  // disconnects.
  virtual bool authenticate(Error* error);
  virtual void close() {}
  // Whether the device is still there as the agent reached it. A failure while it is not is the
  // device's leave, never the fault of a file (YES where the kind cannot tell).
  virtual bool stillConnected() { return true; }

  // Files: no folders (nothing listed, none exists, none deleted: NO without an error); a file
  // exists when the listing of its folder names it; no attributes; the size is the attributes'
  // size (0 without).
  virtual std::optional<QStringList> enumerateDirectoriesAtStorageLocation(quint64 location, const QString& path,
                                                                           bool recursive, Error* error);
  virtual bool fileExistsAtStorageLocation(quint64 location, const QString& path);
  virtual bool directoryExistsAtStorageLocation(quint64 location, const QString& path);
  virtual bool deleteDirectoryAtStorageLocation(quint64 location, const QString& path, Error* error);
  virtual std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                                     Error* error);
  virtual quint64 fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error);

  // Storage: sizes unknown (0); no SD card.
  virtual quint64 totalCapacityOfStorageLocation(quint64 location, Error* error);
  virtual quint64 freeSpaceOfStorageLocation(quint64 location, Error* error);
  // Forget what is known of the SD card.
  virtual void refreshSD() {}
  virtual bool isSDWritable() { return false; }

  // The Wi-Fi settings file: a plain file of the internal storage, read and written as such; no
  // verification answer.
  virtual std::optional<QByteArray> readWifi(const QString& path, Error* error);
  virtual std::optional<QByteArray> verifyWifi(const QString& path, Error* error);
  virtual bool writeWifi(const QString& path, const QByteArray& data, const ProgressPtr& progress, Error* error);

  // Device commands: a factory reset where the device cannot do one answers YES; no remount to
  // mass storage and no clock.
  virtual bool factoryReset(Error* error);
  virtual bool remountToMassStorage(Error* error);
  virtual bool supportsRemountToMassStorage() { return false; }
  virtual bool supportsSetTime() { return false; }
  virtual bool setTime(const QDateTime& time, Error* error);
  // The MTP extension version of an MTP device; null otherwise.
  virtual QString getMtpVersion() { return {}; }

  // Copies that must not lose a file (firmware installs, backups and restores).
  // The MD5 (lower-case hex) of a file of the internal storage, read in pieces, never whole: by
  // default through a copy in a private temporary folder of the computer.
  virtual std::optional<QString> md5Internal(const QString& path, Error* error);
  // The same for a file of any storage location (the internal storage's through md5Internal).
  virtual std::optional<QString> md5AtStorageLocation(quint64 location, const QString& path, Error* error);
  // A whole-file copy (either way) and what its check read: the size and MD5 of the source and of
  // the copy, each read from its own side. Agents that check while they copy fill the object's
  // check; the others are checked after the copy (transferThenCheck).
  virtual std::optional<TransferCheck> transferFileChecked(const TransferObject& object, const ProgressPtr& progress,
                                                           Error* error);
  // Forces the files written to the internal storage at `paths` (and their folders) onto the
  // medium; by default there is nothing to force (the device has a file once the transfer returns).
  virtual bool flushInternal(const QStringList& paths, Error* error);
  // How many file transfers of the device may run at once (from as many threads).
  virtual int parallelTransfers() { return 1; }
  // Removes what copies cut short left in the folder (the temporary names of VolumeFiles.h) and
  // nothing else, never through a link; the names removed (a name gone by then is not one). By
  // default through the listing and the removal of files.
  virtual std::optional<QStringList> removeUnfinishedCopies(quint64 location, const QString& folder, Error* error);

  // ==== Forms of the operations above.

  // One object (none is a success).
  bool transferFile(const std::optional<TransferObject>& object, const ProgressPtr& progress, Error* error) {
    if (!object) return true;
    return transferFiles({*object}, progress, error);
  }
  std::optional<QStringList> enumerateInternal(const QString& path, bool recursive, const ProgressPtr& progress,
                                               Error* error) {
    return enumerateStorageLocation(kStorageLocationInternal, path, recursive, progress, error);
  }
  std::optional<QStringList> enumerateInternal(const QString& path, bool recursive, Error* error) {
    return enumerateStorageLocation(kStorageLocationInternal, path, recursive, nullptr, error);
  }
  std::optional<QStringList> enumerateSD(const QString& path, bool recursive, Error* error) {
    return enumerateStorageLocation(kStorageLocationSD, path, recursive, nullptr, error);
  }
  std::optional<QStringList> enumerateDirectoriesInternal(const QString& path, bool recursive, Error* error) {
    return enumerateDirectoriesAtStorageLocation(kStorageLocationInternal, path, recursive, error);
  }
  std::optional<QStringList> enumerateDirectoriesSD(const QString& path, bool recursive, Error* error) {
    return enumerateDirectoriesAtStorageLocation(kStorageLocationSD, path, recursive, error);
  }
  bool fileExistsInternal(const QString& path) { return fileExistsAtStorageLocation(kStorageLocationInternal, path); }
  bool fileExistsSD(const QString& path) { return fileExistsAtStorageLocation(kStorageLocationSD, path); }
  bool directoryExistsInternal(const QString& path) {
    return directoryExistsAtStorageLocation(kStorageLocationInternal, path);
  }
  bool directoryExistsSD(const QString& path) { return directoryExistsAtStorageLocation(kStorageLocationSD, path); }
  bool deleteFileInternal(const QString& path, Error* error) {
    return deleteFileAtStorageLocation(kStorageLocationInternal, path, error);
  }
  bool deleteFileSD(const QString& path, Error* error) {
    return deleteFileAtStorageLocation(kStorageLocationSD, path, error);
  }
  bool deleteDirectoryInternal(const QString& path, Error* error) {
    return deleteDirectoryAtStorageLocation(kStorageLocationInternal, path, error);
  }
  bool deleteDirectorySD(const QString& path, Error* error) {
    return deleteDirectoryAtStorageLocation(kStorageLocationSD, path, error);
  }
  std::optional<QByteArray> readFileInternal(const QString& path, Error* error) {
    return readFileAtStorageLocation(kStorageLocationInternal, path, error);
  }
  std::optional<QByteArray> readFileSD(const QString& path, Error* error) {
    return readFileAtStorageLocation(kStorageLocationSD, path, error);
  }
  quint64 totalInternalCapacity(Error* error) {
    return totalCapacityOfStorageLocation(kStorageLocationInternal, error);
  }
  quint64 totalSDCapacity(Error* error) { return totalCapacityOfStorageLocation(kStorageLocationSD, error); }
  quint64 freeInternalSpace(Error* error) { return freeSpaceOfStorageLocation(kStorageLocationInternal, error); }
  quint64 freeSDSpace(Error* error) { return freeSpaceOfStorageLocation(kStorageLocationSD, error); }
  quint64 fileSizeInternal(const QString& path, Error* error) {
    return fileSizeAtStorageLocation(kStorageLocationInternal, path, error);
  }
  quint64 fileSizeSD(const QString& path, Error* error) {
    return fileSizeAtStorageLocation(kStorageLocationSD, path, error);
  }
  std::optional<QVariantMap> fileAttributesInternal(const QString& path, Error* error) {
    return fileAttributesAtStorageLocation(kStorageLocationInternal, path, error);
  }
  std::optional<QVariantMap> fileAttributesSD(const QString& path, Error* error) {
    return fileAttributesAtStorageLocation(kStorageLocationSD, path, error);
  }

 protected:
  // Copies the object (unless `copy` is NO: it is copied already), then reads both sides of the
  // finished whole-file copy at once (the device side through fileSizeInternal and md5Internal).
  std::optional<TransferCheck> transferThenCheck(const TransferObject& object, const ProgressPtr& progress,
                                                 Error* error, bool copy = true);
  // The digest of a copy of the file in a private temporary folder of the computer.
  std::optional<QString> md5ThroughCopy(quint64 location, const QString& path, Error* error);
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

// Makes the agent that fits a mount point: the kind of its mount type connects (DeviceKind.h).
// A known kind without devices here answers nothing with kDeviceErrorNotSupported; an
// unknown mount type answers nothing without an error.
class DeviceAgentFactory {
 public:
  static DeviceAgentPtr deviceAgentForMountPoint(const MountPointPtr& mountPoint, Error* error);
};

class DeviceAgentUtils {
 public:
  // Replaces the error by one of "DeviceErrorDomain" (file-system errors to the device codes),
  // keeping the old one as its underlying error.
  static void translateError(Error* error);
};
