#pragma once
// The objects of one MTP storage as a tree of nodes: folders (MtpFolder), plain files (MtpFile),
// music tracks (MtpTrack) and playlists (MtpPlaylist). A folder lists its children from the device
// the first time they are needed (the plain listing, then the maker's vendor listing of every
// handle), finds a child by name without regard to case, creates subfolders, deletes children
// (plainly, with the protected delete of newer devices, or by renaming first) and writes files
// and tracks to the device with progress.
//
// Names come from the device: an object whose name is empty, ".", ".." or holds "/" or a NUL
// never becomes a node, so no device name can name a place outside the folder it is joined to.
//
// No locks: the MTP connection's lock is held for every call (MtpDeviceConnection.h).

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "mtp-io/MtpDevice.h"
#include "platform/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

// Node types.
inline constexpr qint64 kMtpNodeFolder = 0;
inline constexpr qint64 kMtpNodeFile = 1;

// Keys of a transfer's extended information: the track fields a media write gives.
inline const QString kMediaItemTrackNameKey = QStringLiteral("media-item-track-name");
inline const QString kMediaItemTrackArtistKey = QStringLiteral("media-item-track-artist");
inline const QString kMediaItemTrackAlbumKey = QStringLiteral("media-item-track-album");
inline const QString kMediaItemTrackGenreKey = QStringLiteral("media-item-track-genre");
inline const QString kMediaItemTrackDurationKey = QStringLiteral("media-item-track-duration");
inline const QString kMediaItemTrackNumberKey = QStringLiteral("media-item-track-number");
inline const QString kMediaItemTrackCategoryTypeKey = QStringLiteral("media-item-track-category-type");

// True for a name the device may give an object: not empty, not "." or "..", no "/" or NUL.
bool isUsableObjectName(const QString& name);

// Progress of one batch of transfers: the bytes of the objects already done plus those of the
// current one, reported from half a second after the batch began and always when it completes.
class MtpProgressDelegate {
 public:
  explicit MtpProgressDelegate(const ProgressPtr& progress);
  void setTotalTransferSize(quint64 size) { mTransporter.setTotalTransferSize(size); }
  quint64 totalTransferSize() const { return mTransporter.totalTransferSize(); }
  quint64 cumulativeBytesTransfered() const { return mTransporter.cumulativeBytesTransfered(); }
  double startTime() const { return mTransporter.startTime(); }
  void reportCurrentProgress(quint64 currentObjectBytes);
  // The transfer's callback: bytes of the current object moved and its size.
  void transferProgress(quint64 sent, quint64 total);

 private:
  ProgressTransporter mTransporter;
};

class MtpNode {
 public:
  virtual ~MtpNode();
  quint32 itemId() const { return mItemId; }
  void setItemId(quint32 itemId) { mItemId = itemId; }
  const QString& name() const { return mName; }
  // Relative to the storage's root; "" for the root.
  const QString& path() const { return mPath; }
  // After a rename on the device.
  void setNameAndPath(QString name, QString path) {
    mName = std::move(name);
    mPath = std::move(path);
  }
  virtual qint64 nodeType() const = 0;
  // A copy of the node (a folder without its children).
  virtual std::shared_ptr<MtpNode> clone() const = 0;

 protected:
  MtpNode(quint32 itemId, QString name, QString path)
      : mItemId(itemId), mName(std::move(name)), mPath(std::move(path)) {}
  quint32 mItemId = 0;
  QString mName;
  QString mPath;
};

using MtpNodePtr = std::shared_ptr<MtpNode>;

class MtpFile : public MtpNode {
 public:
  MtpFile(quint32 itemId, QString name, QString path) : MtpNode(itemId, std::move(name), std::move(path)) {}
  // From the device's record: size and dates, the creation date read from the device (the
  // modification date when it gives none).
  static std::shared_ptr<MtpFile> initWithDevice(mtp::Device& device, const mtp::File& file, const QString& path);

  qint64 nodeType() const override { return kMtpNodeFile; }
  MtpNodePtr clone() const override { return std::make_shared<MtpFile>(*this); }
  quint64 fileSize() const { return mFileSize; }
  void setFileSize(quint64 size) { mFileSize = size; }
  // Seconds since 1970.
  double dateCreated() const { return mDateCreated; }
  void setDateCreated(double date) { mDateCreated = date; }
  double dateModified() const { return mDateModified; }
  void setDateModified(double date) { mDateModified = date; }
  // Size, modification and creation date under the file-attribute keys.
  QVariantMap getAttributes() const;

 protected:
  quint64 mFileSize = 0;
  double mDateCreated = 0;
  double mDateModified = 0;
};

class MtpTrack : public MtpFile {
 public:
  using MtpFile::MtpFile;
  // A track of the file's handle, name and path only (no size, dates or metadata yet).
  static std::shared_ptr<MtpTrack> initWithMtpFile(const MtpFile& file);
  MtpNodePtr clone() const override { return std::make_shared<MtpTrack>(*this); }
  // Title, artist, album, genre, duration and number from the device's track record.
  void updateWithTrack(const mtp::Track& track);

  std::optional<QString> title, artist, album, genre;
  quint64 duration = 0;  // milliseconds, 0 until read
  quint64 trackNumber = 0;
  quint64 categoryType = 0;  // 4 music, 6 podcast, 7 audiobook
};

class MtpPlaylist : public MtpFile {
 public:
  using MtpFile::MtpFile;
  MtpNodePtr clone() const override { return std::make_shared<MtpPlaylist>(*this); }
  // None for playlists found on the device.
  std::optional<QString> playlistTitle;
  std::optional<QList<quint32>> associatedTrackHandles;
};

class MtpFolder : public MtpNode {
 public:
  using Children = QHash<QString, MtpNodePtr>;  // by lowercased name

  // A folder found on the device (not listed yet); `record` is its record.
  static std::shared_ptr<MtpFolder> initWithFile(const mtp::File& record, const QString& path);
  // A root or a folder made here: marked listed, its children read from the device on first use
  // unless given.
  static std::shared_ptr<MtpFolder> initWithName(const QString& name, quint32 itemId, quint32 storageId,
                                                 const QString& path, std::optional<Children> children = std::nullopt);

  qint64 nodeType() const override { return kMtpNodeFolder; }
  MtpNodePtr clone() const override;
  quint32 storageId() const { return mStorageId; }
  bool isEnumerated() const { return mEnumerated; }
  void setIsEnumerated(bool enumerated) { mEnumerated = enumerated; }
  const std::optional<Children>& children() const { return mChildren; }
  void setChildren(std::optional<Children> children) { mChildren = std::move(children); }
  // The device's handle of this folder as a parent: 0xFFFFFFFF for a storage's root.
  quint32 parentHandle() const;

  // Lists the folder from the device (the plain listing, then the vendor listing).
  bool enumerateWithDevice(mtp::Device& device, Error* error);
  // The child of that name (any type), listing the folder first when it has no children yet.
  MtpNodePtr getChild(const QString& name, mtp::Device& device, Error* error);
  MtpNodePtr getSubfolder(const QString& name, mtp::Device& device, Error* error) {
    return getChild(name, device, error);
  }
  // The children of a type; nothing when the listing failed.
  std::optional<QList<MtpNodePtr>> getChildren(mtp::Device& device, qint64 type, Error* error);
  std::optional<QList<MtpNodePtr>> getFiles(mtp::Device& device, Error* error) {
    return getChildren(device, kMtpNodeFile, error);
  }
  std::optional<QList<MtpNodePtr>> getSubfolders(mtp::Device& device, Error* error) {
    return getChildren(device, kMtpNodeFolder, error);
  }
  std::shared_ptr<MtpFolder> createFolder(const QString& name, mtp::Device& device, Error* error);
  // Deleting a name that is not a child answers YES without touching the device.
  bool deleteChild(const QString& name, mtp::Device& device, Error* error);
  bool deleteProtectedChild(const QString& name, mtp::Device& device, Error* error);
  bool renameAndDeleteChild(const QString& name, mtp::Device& device, Error* error);
  // Renames a child on the device and in the children.
  bool renameChild(const QString& name, const QString& newName, mtp::Device& device, Error* error);

  // Writes a computer file (from `sourceOffset` on) or bytes as the child `name`; with extended
  // information as a track. An existing file of that name is deleted first.
  bool writeFile(const QString& sourcePath, quint64 sourceOffset, const QString& name,
                 const std::optional<QVariantMap>& extendedInfo, mtp::Device& device, bool deleteProtected,
                 MtpProgressDelegate* progress, Error* error);
  bool writeData(const QByteArray& data, const QString& name, const std::optional<QVariantMap>& extendedInfo,
                 mtp::Device& device, bool deleteProtected, MtpProgressDelegate* progress, Error* error);

  // The node a device record becomes in this folder, or null for an object no node is made of.
  MtpNodePtr nodeForRecord(mtp::Device& device, const mtp::File& record) const;

 private:
  MtpFolder(QString name, quint32 itemId, quint32 storageId, QString path)
      : MtpNode(itemId, std::move(name), std::move(path)), mStorageId(storageId) {}
  QString childPath(const QString& name) const;
  // The write of `writeFile` and `writeData`: `fill` gives the bytes.
  bool write(const QString& source, quint64 size, const ptp::Fill& fill, const QString& name,
             const std::optional<QVariantMap>& extendedInfo, mtp::Device& device, bool deleteProtected,
             MtpProgressDelegate* progress, Error* error);

  bool mEnumerated = false;
  quint32 mStorageId = 0;
  std::optional<Children> mChildren;
};
