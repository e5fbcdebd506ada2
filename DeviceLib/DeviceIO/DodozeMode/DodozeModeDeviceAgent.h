#pragma once
// The agent of a packet-protocol device (over USB, mount type 1, or ANT, mount type 2). Such a
// device has no file system: the agent shows its fitness data as five virtual folders of the
// internal storage ("History", "Profile", "Goals", "Courses", "Workouts"), stages what it reads
// from the device in the device's cache folder on the computer
// ($XDG_CACHE_HOME/Dodoze/Ostrel/<unit id>), and sends a file to the device by the first
// component of its destination: "FIRMWARE_<region>" installs that region, "Workouts", "Goals",
// "Courses" and "Profile" (in any case) send what the TCX file holds.
//
// Listing "History" downloads the device's history into the cache folder's History folder as
// TCX files and lists them; the other four folders list nothing. Reads, sizes, attributes and
// copies from the device take the device path inside the cache folder, never outside it (a link
// that leads out is not followed). Deleting a file of "History" erases the device's whole
// history. Every other location, the SD card, Wi-Fi and data transfers are refused (NO, nothing
// or 0 without an error).
//
// The two subclasses make the link of their transport (UsbDodozeModeIoLink, AntDodozeModeIoLink);
// the USB agent adds the remount to mass storage and the clock, the ANT agent pairing.

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeIoLink.h"

#include <QMap>
#include <mutex>

class AbstractDodozeModeDeviceAgent : public DeviceAgent {
 public:
  static const QStringList& folderNames();
  // $XDG_CACHE_HOME/Dodoze/Ostrel/<unit id>; not made here.
  static QString deviceCachePathFor(quint32 unitId);

  // A null link leaves an agent whose every link operation answers NO or nothing.
  AbstractDodozeModeDeviceAgent(MountPointPtr mountPoint, std::shared_ptr<DodozeModeIoLink> link);

  const std::shared_ptr<DodozeModeIoLink>& ioLink() const { return mIoLink; }
  void setIoLink(std::shared_ptr<DodozeModeIoLink> link) { mIoLink = std::move(link); }
  const QString& deviceCachePath() const { return mDeviceCachePath; }
  quint32 unitId() const;

  // ---- DeviceAgent.
  MountPointPtr mountPoint() const override { return mMountPoint; }
  std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                      const ProgressPtr& progress, Error* error) override;
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override;
  bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  bool eject() override { return false; }

  std::optional<QStringList> enumerateDirectoriesAtStorageLocation(quint64 location, const QString& path,
                                                                   bool recursive, Error* error) override;
  bool fileExistsAtStorageLocation(quint64 location, const QString& path) override;
  bool directoryExistsAtStorageLocation(quint64 location, const QString& path) override;
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                             Error* error) override;
  quint64 fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  // Nothing is sent to the device: NO.
  bool factoryReset(Error* error) override;
  std::optional<QByteArray> readWifi(const QString& path, Error* error) override;
  std::optional<QByteArray> verifyWifi(const QString& path, Error* error) override;
  bool writeWifi(const QString& path, const QByteArray& data, const ProgressPtr& progress, Error* error) override;

  // Sends one computer file to the device by the first component of the device path.
  bool transferFile(const QString& source, const QString& devicePath, quint64 sourceOffset, const ProgressPtr& progress,
                    Error* error);
  using DeviceAgent::transferFile;

 private:
  // The cache folder's file of a device path of location 1 or 2; nothing (514 for a refused
  // path) otherwise.
  std::optional<QString> cacheFile(quint64 location, const QString& path, Error* error) const;

  MountPointPtr mMountPoint;
  std::shared_ptr<DodozeModeIoLink> mIoLink;
  QString mDeviceCachePath;
  mutable std::mutex mDirectoryLock;
  QMap<QString, QStringList> mDirectory;
};
