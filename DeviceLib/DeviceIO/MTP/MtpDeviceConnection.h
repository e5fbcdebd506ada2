#pragma once
// The MTP connection of one device: a session of our MTP initiator (mtp-io), owned by one
// StandardMtpDeviceConnection and shared through ReferencedMtpDeviceConnection wrappers that the
// MTP device manager hands out. When it opens, the connection reads the device's description file
// over MTP and takes the device's identity from it (unit id, model, software part number); it
// finds the device's storages (internal memory, SD card, media storage), resolves paths on them
// to nodes of the object tree without regard to case (MtpNodes.h) and offers listing, existence,
// size and attributes, reading, deleting and batches of transfers in both directions; it reports
// capacities, names the media folders the description declares, sets the device clock, reads the
// maker's vendor MTP version, lists tracks and playlists, and keeps the object cache current
// (MtpDeviceUtilities.h).
//
// Storage locations: 1 internal storage, 2 SD card, 4 media storage; paths are relative to a
// storage's root with "/" between components. Errors are of "MtpErrorDomain" (MtpErrors.h).
//
// Threads: the session serves one call at a time. Every operation takes the session's
// recursive lock, whichever wrapper it comes through, so device detection, the description
// reader and the device agent take turns; a caller that makes several calls one of another's
// calls must not come between (the agent's playlist listing) holds lock() around them.

#include "DeviceFoundation/DataTypeContainer.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceUtilities.h"
#include "DeviceLib/DeviceIO/MountPoint.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

// Media folders by the data types of the description file.
inline const QString kMediaDataType = QStringLiteral("MEDIA_TRACK");
inline const QString kPodcastDataType = QStringLiteral("MEDIA_PODCAST");
inline const QString kAudioBookDataType = QStringLiteral("MEDIA_AUDIOBOOK");
inline const QString kPlaylistDataType = QStringLiteral("MEDIA_PLAYLIST");
inline const QString kM3U8FileExtension = QStringLiteral("m3u8");
inline const QString kM3UFileExtension = QStringLiteral("m3u");
// The vendor version from which the device takes the protected delete.
inline const QString kDodozeDeleteOpCodeVersion = QStringLiteral("1.12");

class MtpDeviceConnection {
 public:
  virtual ~MtpDeviceConnection();

  virtual void close() = 0;
  virtual void refreshSD() = 0;
  virtual bool setUTCTimeWithLocalOffset() = 0;
  // The vendor MTP version ("1.12"); empty when the device gives none.
  virtual QString getMtpVersion() = 0;
  virtual quint64 totalInternalCapacity(Error* error) = 0;
  virtual quint64 totalSDCapacity(Error* error) = 0;
  virtual quint64 totalMediaCapacity(Error* error) = 0;
  virtual quint64 freeInternalSpace(Error* error) = 0;
  virtual quint64 freeSDSpace(Error* error) = 0;
  virtual quint64 freeMediaSpace(Error* error) = 0;
  virtual QVariantMap getFileAttributesAtPath(const QString& path, quint64 location) = 0;
  virtual quint64 fileSize(const QString& path, quint64 location, Error* error) = 0;
  // Paths relative to the listed folder; nothing on failure.
  virtual std::optional<QStringList> enumerate(const QString& path, quint64 location, bool includeFiles, bool recursive,
                                               Error* error) = 0;
  virtual bool nodeExists(const QString& path, quint64 location, qint64 type) = 0;
  virtual bool deleteNode(const QString& path, qint64 type, quint64 location, Error* error) = 0;
  virtual std::optional<QByteArray> readFile(const QString& path, quint64 location, Error* error) = 0;
  virtual bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) = 0;
  // The MD5 (lower-case hex) of a file, read from the device in pieces.
  virtual std::optional<QString> md5(const QString& path, quint64 location, Error* error) = 0;
  virtual std::optional<QByteArray> readDodozeDeviceXml(Error* error) = 0;

  // Media (the media storage, location 4).
  virtual QStringList getAllPlaylistPaths(Error* error) = 0;
  virtual std::optional<QImage> getAlbumArtForTrack(const QString& path) = 0;
  // Copies of the nodes: they stay as they are whatever the session does later.
  virtual std::shared_ptr<MtpTrack> getTrackAtPath(const QString& path) = 0;
  virtual QList<std::shared_ptr<MtpTrack>> getAllTracks() = 0;
  virtual QString getMediaPodcastsPath() = 0;
  virtual QString getMediaAudiobooksPath() = 0;
  virtual QString getMediaPlaylistsPath() = 0;
  virtual QString getMediaTracksPath() = 0;
  virtual quint64 mediaCapacityUsed() = 0;

  virtual quint32 unitID() const = 0;
  virtual QString model() const = 0;
  virtual QString softwarePartNumber() const = 0;
  virtual MountPointPtr mountPoint() const = 0;
  virtual QByteArray dodozeDeviceXml() const = 0;
  // The session's lock (recursive): held by every operation.
  virtual std::recursive_mutex& lock() = 0;
};

using MtpDeviceConnectionPtr = std::shared_ptr<MtpDeviceConnection>;

// The text the device clock is set with: the UTC time "yyyyMMdd'T'HHmmss.S" and the local
// offset from UTC as [-]hhmm, minutes included (+5:30 gives "0530", UTC−5 "-0500").
QString mtpClockText(const QDateTime& utc, int offsetSeconds);

// The operations of the interface, declared once for the session and for its wrappers.
#define MTP_DEVICE_CONNECTION_OPERATIONS                                                                         \
  void close() override;                                                                                         \
  void refreshSD() override;                                                                                     \
  bool setUTCTimeWithLocalOffset() override;                                                                     \
  QString getMtpVersion() override;                                                                              \
  quint64 totalInternalCapacity(Error* error) override;                                                          \
  quint64 totalSDCapacity(Error* error) override;                                                                \
  quint64 totalMediaCapacity(Error* error) override;                                                             \
  quint64 freeInternalSpace(Error* error) override;                                                              \
  quint64 freeSDSpace(Error* error) override;                                                                    \
  quint64 freeMediaSpace(Error* error) override;                                                                 \
  QVariantMap getFileAttributesAtPath(const QString& path, quint64 location) override;                           \
  quint64 fileSize(const QString& path, quint64 location, Error* error) override;                                \
  std::optional<QStringList> enumerate(const QString& path, quint64 location, bool includeFiles, bool recursive, \
                                       Error* error) override;                                                   \
  bool nodeExists(const QString& path, quint64 location, qint64 type) override;                                  \
  bool deleteNode(const QString& path, qint64 type, quint64 location, Error* error) override;                    \
  std::optional<QByteArray> readFile(const QString& path, quint64 location, Error* error) override;              \
  bool transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) override;  \
  std::optional<QString> md5(const QString& path, quint64 location, Error* error) override;                      \
  std::optional<QByteArray> readDodozeDeviceXml(Error* error) override;                                          \
  QStringList getAllPlaylistPaths(Error* error) override;                                                        \
  std::optional<QImage> getAlbumArtForTrack(const QString& path) override;                                       \
  std::shared_ptr<MtpTrack> getTrackAtPath(const QString& path) override;                                        \
  QList<std::shared_ptr<MtpTrack>> getAllTracks() override;                                                      \
  QString getMediaPodcastsPath() override;                                                                       \
  QString getMediaAudiobooksPath() override;                                                                     \
  QString getMediaPlaylistsPath() override;                                                                      \
  QString getMediaTracksPath() override;                                                                         \
  quint64 mediaCapacityUsed() override;

// The connection that owns a session.
class StandardMtpDeviceConnection : public MtpDeviceConnection {
 public:
  // Opens over a device session: reads the description file and the identity, finds the
  // storages, rebuilds the cache from the object database the device offers and loads the cached
  // trees. Null when the device cannot be identified (the session is closed then).
  static std::shared_ptr<StandardMtpDeviceConnection> initWithMountPoint(std::shared_ptr<MtpMountPoint> mountPoint,
                                                                         std::unique_ptr<mtp::Device> device);
  ~StandardMtpDeviceConnection() override;

  MTP_DEVICE_CONNECTION_OPERATIONS
  quint32 unitID() const override { return mUnitID; }
  QString model() const override { return mModel; }
  QString softwarePartNumber() const override { return mSoftwarePartNumber; }
  MountPointPtr mountPoint() const override { return mMountPoint; }
  QByteArray dodozeDeviceXml() const override { return mDodozeDeviceXml; }
  std::recursive_mutex& lock() override { return mLock; }

  // ---- The inner operations (under the lock).
  // The node at the path, creating missing folders when asked; none (with the error where there
  // is one) when it is not there.
  MtpNodePtr nodeForPath(const QString& path, quint64 location, bool createDirs, Error* error);
  // True when the storage's tree is listed whole (always NO for the media storage).
  bool storageLocationEnumerated(quint64 location, Error* error);
  bool folderIsEnumerated(const std::shared_ptr<MtpFolder>& folder, Error* error);
  quint64 getSizeOfFolder(const std::shared_ptr<MtpFolder>& folder);
  bool supportsProtectedFileDelete() const { return mSupportsProtectedFileDelete; }
  bool shouldCache() const { return mShouldCache; }
  // Where the object database offered at the opening was kept on the computer (empty: none).
  const QString& objectDbPath() const { return mObjectDbPath; }
  // Storage description → storage id, over all storages.
  MtpStorageDictionary getStorageDictionary() const;
  MtpMediaTypes getSupportedMediaTypes() const;

 private:
  StandardMtpDeviceConnection() = default;
  bool open();
  std::shared_ptr<MtpFolder> sdRoot(Error* error);
  std::shared_ptr<MtpFolder> mediaRoot(Error* error);
  std::shared_ptr<MtpFolder> findSDCardVolume();
  std::shared_ptr<MtpFolder> findMediaVolume();
  std::shared_ptr<MtpFolder> rootFor(const mtp::Storage& storage) const;
  const mtp::Storage* storageWithId(quint32 id) const;
  quint64 capacity(quint64 location, bool total, Error* error);
  quint32 getFileIdFromInternalStoragePath(const QString& path, Error* error);
  // The handle of the file at the path, 0 (with the error) when there is none to read.
  quint32 fileToRead(const QString& path, quint64 location, Error* error);
  std::optional<QByteArray> readObject(quint32 itemId, MtpProgressDelegate* progress, Error* error);
  bool readObjectToFile(quint32 itemId, const QString& localPath, MtpProgressDelegate* progress, Error* error);
  // Copies the device's object database to the cache folder, checks it there, then deletes the
  // device's copy; the local path or empty.
  QString dumpMtpObjectDatabase();
  quint64 sourceSize(const TransferObject& object);
  QString getInputPathForDataType(const QString& dataType) const;
  void archiveStorageLocationsToDisk(quint64 mask);
  void populateFileAttributesForFile(MtpFile& file);
  bool transferToDevice(const TransferObject& object, MtpProgressDelegate& progress, Error* error);
  bool transferFromDevice(const TransferObject& object, MtpProgressDelegate& progress, Error* error);
  bool deleteThrough(const std::shared_ptr<MtpFolder>& parent, const QString& name, Error* error);
  std::optional<QStringList> enumerateFolder(const std::shared_ptr<MtpFolder>& folder, const QString& prefix,
                                             bool includeFiles, bool recursive, int depth, Error* error);

  std::recursive_mutex mLock;
  bool mSdInitialized = false;
  std::shared_ptr<MtpFolder> mSdRoot;
  bool mMediaInitialized = false;
  std::shared_ptr<MtpFolder> mMediaRoot;
  bool mShouldCache = false;
  bool mSupportsProtectedFileDelete = false;
  quint32 mUnitID = 0;
  QString mModel;
  QString mSoftwarePartNumber;
  std::shared_ptr<MtpMountPoint> mMountPoint;
  QByteArray mDodozeDeviceXml;
  std::shared_ptr<MtpFolder> mInternalRoot;
  QString mMediaVolumeString;
  QString mObjectDbPath;
  std::unique_ptr<mtp::Device> mDevice;
  DataTypesByName mDataTypes;
};

// One user's reference to a session: it keeps the session open while it lives; after close it
// answers none, 0 or NO and keeps answering the identity copies taken when it was made.
class ReferencedMtpDeviceConnection : public MtpDeviceConnection {
 public:
  explicit ReferencedMtpDeviceConnection(std::shared_ptr<StandardMtpDeviceConnection> standardDevice);
  ~ReferencedMtpDeviceConnection() override;

  std::shared_ptr<StandardMtpDeviceConnection> standardDevice() const;
  void setStandardDevice(std::shared_ptr<StandardMtpDeviceConnection> device);

  MTP_DEVICE_CONNECTION_OPERATIONS
  quint32 unitID() const override { return mUnitID; }
  QString model() const override { return mModel; }
  QString softwarePartNumber() const override { return mSoftwarePartNumber; }
  MountPointPtr mountPoint() const override { return mMountPoint; }
  QByteArray dodozeDeviceXml() const override { return mDodozeDeviceXml; }
  std::recursive_mutex& lock() override;

 private:
  mutable std::mutex mMutex;  // guards the reference only
  std::shared_ptr<StandardMtpDeviceConnection> mStandardDevice;
  std::recursive_mutex mClosedLock;  // what lock() gives once closed
  const quint32 mUnitID;
  const QString mModel;
  const QString mSoftwarePartNumber;
  const MountPointPtr mMountPoint;
  const QByteArray mDodozeDeviceXml;
};
