#pragma once
// The agent of an MTP device (mount type 4): every file operation of the device I/O facade and
// the media interface of the media operations, through the device's MTP connection, which it
// holds while it lives (its own ReferencedMtpDeviceConnection keeps the session open). Paths pass
// checkDevicePath before they name anything; the connection's errors reach the caller.
//
// MTP devices offer no authentication, factory reset, remount, Wi-Fi verification or eject (NO);
// the clock is set to the computer's current time, objects are digested as they stream from the
// device, and the SD card is writable.

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceConnection.h"

class MtpDeviceAgent : public DeviceAgent, public MediaIO {
 public:
  // Opens a connection by the mount point's serial number; null when none opens (the reason, a
  // device another program holds say, in `error`).
  static std::shared_ptr<MtpDeviceAgent> createMtpDeviceAgentFromMountPoint(const MountPointPtr& mountPoint,
                                                                            Error* error);
  MtpDeviceAgent(std::shared_ptr<MtpMountPoint> mountPoint, MtpDeviceConnectionPtr connection);

  const MtpDeviceConnectionPtr& connection() const { return mDevice; }

  // The small interface.
  MountPointPtr mountPoint() const override { return mMountPoint; }
  std::optional<QStringList> enumerateStorageLocation(quint64 location, const QString& path, bool recursive,
                                                      const ProgressPtr& progress, Error* error) override;
  std::optional<QByteArray> readFileAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override;
  bool deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  bool eject() override { return false; }

  // What an MTP device offers beyond the defaults.
  bool authenticate(Error*) override { return false; }
  void close() override;
  std::optional<QStringList> enumerateDirectoriesAtStorageLocation(quint64 location, const QString& path,
                                                                   bool recursive, Error* error) override;
  bool fileExistsAtStorageLocation(quint64 location, const QString& path) override;
  bool directoryExistsAtStorageLocation(quint64 location, const QString& path) override;
  bool deleteDirectoryAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  std::optional<QVariantMap> fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                             Error* error) override;
  quint64 fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) override;
  quint64 totalCapacityOfStorageLocation(quint64 location, Error* error) override;
  quint64 freeSpaceOfStorageLocation(quint64 location, Error* error) override;
  void refreshSD() override;
  bool isSDWritable() override { return true; }
  std::optional<QByteArray> verifyWifi(const QString&, Error*) override { return std::nullopt; }
  bool factoryReset(Error*) override { return false; }
  bool supportsSetTime() override { return true; }
  // The device's clock is set to the computer's current time; the given time is not used.
  bool setTime(const QDateTime& time, Error* error) override;
  QString getMtpVersion() override;
  std::optional<QString> md5Internal(const QString& path, Error* error) override;
  std::optional<QString> md5AtStorageLocation(quint64 location, const QString& path, Error* error) override;

  // MediaIO
  QList<DFPlaylistMediaItem> getPlaylistMediaItems() override;
  std::optional<QImage> getAlbumArtForTrack(const QString& trackPath) override;
  QList<DFMediaItem> getMediaItems() override;
  quint64 getMediaCapacityUsed() override;
  QString getMediaPodcastsPath() override;
  QString getMediaAudiobooksPath() override;
  QString getMediaPlaylistsPath() override;
  QString getMediaTracksPath() override;

  // A track as a media item of the device.
  static DFMediaItem mediaItemForTrack(const MtpTrack& track);

 private:
  std::shared_ptr<MtpMountPoint> mMountPoint;
  MtpDeviceConnectionPtr mDevice;
};

// Installs the kind of MTP devices (mount type 4, DeviceKind.h): the MTP agent and the reader of
// the description file over the device's session.
void registerMtpDevices();
