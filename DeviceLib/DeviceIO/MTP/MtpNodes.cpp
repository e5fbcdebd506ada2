#include "DeviceLib/DeviceIO/MTP/MtpNodes.h"

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceUtilities.h"
#include "DeviceLib/DeviceIO/MTP/MtpErrors.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QFile>
#include <QTimeZone>
#include <QUuid>
#include <cstring>
#include <ctime>

bool isUsableObjectName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// ---- MtpProgressDelegate ----

MtpProgressDelegate::MtpProgressDelegate(const ProgressPtr& progress) : mTransporter(progress) {}

void MtpProgressDelegate::reportCurrentProgress(quint64 currentObjectBytes) {
  const double now = ProgressTransporter::now();
  const quint64 sent = mTransporter.cumulativeBytesTransfered() + currentObjectBytes;
  if (now - mTransporter.startTime() > 0.5 || sent == mTransporter.totalTransferSize())
    mTransporter.reportCurrentProgress(currentObjectBytes);
}

void MtpProgressDelegate::transferProgress(quint64 sent, quint64 total) {
  reportCurrentProgress(sent);
  if (sent == total) mTransporter.setCumulativeBytesTransfered(mTransporter.cumulativeBytesTransfered() + sent);
}

// ---- Nodes ----

MtpNode::~MtpNode() = default;

std::shared_ptr<MtpFile> MtpFile::initWithDevice(mtp::Device& device, const mtp::File& file, const QString& path) {
  auto out = std::make_shared<MtpFile>(file.itemId, QString::fromStdString(file.name), path);
  out->mFileSize = file.size;
  out->mDateModified = double(file.modified);
  out->mDateCreated = out->mDateModified;
  if (const auto created = device.GetStringFromObject(file.itemId, ptp::prop::DateCreated)) {
    int64_t seconds = 0;
    if (ptp::ParseDateTime(*created, &seconds)) out->mDateCreated = double(seconds);
  }
  // A device without the property says so on the stack; that is no failure of the listing.
  device.ClearErrorStack();
  return out;
}

QVariantMap MtpFile::getAttributes() const {
  return {{kFileSizeAttribute, qulonglong(mFileSize)},
          {kFileModificationDateAttribute, QDateTime::fromSecsSinceEpoch(qint64(mDateModified), QTimeZone::utc())},
          {kFileCreationDateAttribute, QDateTime::fromSecsSinceEpoch(qint64(mDateCreated), QTimeZone::utc())},
          {kFileTypeAttribute, kFileTypeRegular}};
}

std::shared_ptr<MtpTrack> MtpTrack::initWithMtpFile(const MtpFile& file) {
  return std::make_shared<MtpTrack>(file.itemId(), file.name(), file.path());
}

void MtpTrack::updateWithTrack(const mtp::Track& track) {
  const auto text = [](const std::string& value) {
    return value.empty() ? std::nullopt : std::optional<QString>(QString::fromStdString(value));
  };
  title = text(track.title);
  artist = text(track.artist);
  album = text(track.album);
  genre = text(track.genre);
  duration = track.duration;
  trackNumber = track.trackNumber;
  // A track rebuilt from the object database knows neither its size nor its date.
  if (mFileSize == 0) mFileSize = track.size;
  if (mDateModified == 0 && track.modified) {
    mDateModified = double(track.modified);
    if (mDateCreated == 0) mDateCreated = mDateModified;
  }
}

// ---- MtpFolder ----

std::shared_ptr<MtpFolder> MtpFolder::initWithFile(const mtp::File& record, const QString& path) {
  return std::shared_ptr<MtpFolder>(
      new MtpFolder(QString::fromStdString(record.name), record.itemId, record.storageId, path));
}

std::shared_ptr<MtpFolder> MtpFolder::initWithName(const QString& name, quint32 itemId, quint32 storageId,
                                                   const QString& path, std::optional<Children> children) {
  std::shared_ptr<MtpFolder> folder(new MtpFolder(name, itemId, storageId, path));
  folder->mEnumerated = true;
  folder->mChildren = std::move(children);
  return folder;
}

MtpNodePtr MtpFolder::clone() const {
  std::shared_ptr<MtpFolder> copy(new MtpFolder(mName, mItemId, mStorageId, mPath));
  copy->mEnumerated = mEnumerated;
  return copy;
}

quint32 MtpFolder::parentHandle() const { return mItemId == 0 ? ptp::kRootParent : mItemId; }

QString MtpFolder::childPath(const QString& name) const {
  return mPath.isEmpty() ? name : mPath + QLatin1Char('/') + name;
}

MtpNodePtr MtpFolder::nodeForRecord(mtp::Device& device, const mtp::File& record) const {
  const QString name = QString::fromStdString(record.name);
  if (!isUsableObjectName(name)) {
    DLOG_WARN("MtpFolder - leaving out object {} of {}: its name {} is no file name", record.itemId, mPath,
              name.toHtmlEscaped());
    return nullptr;
  }
  const QString path = childPath(name);
  switch (record.kind()) {
    case mtp::FileKind::Folder: return initWithFile(record, path);
    case mtp::FileKind::Track: {
      auto track = std::make_shared<MtpTrack>(record.itemId, name, path);
      track->setFileSize(record.size);
      track->setDateModified(double(record.modified));
      track->setDateCreated(double(record.modified));
      return track;
    }
    case mtp::FileKind::Playlist: {
      auto playlist = std::make_shared<MtpPlaylist>(record.itemId, name, path);
      playlist->setFileSize(record.size);
      playlist->setDateModified(double(record.modified));
      playlist->setDateCreated(double(record.modified));
      return playlist;
    }
    case mtp::FileKind::Other: break;
  }
  return MtpFile::initWithDevice(device, record, path);
}

bool MtpFolder::enumerateWithDevice(mtp::Device& device, Error* error) {
  device.ClearErrorStack();
  const std::vector<mtp::File> records = device.GetFilesAndFolders(mStorageId, parentHandle());
  if (records.empty() && !device.ErrorStack().empty()) {
    MtpDeviceUtilities::createError(device, error);
    return false;
  }
  Children children;
  QHash<quint32, MtpNodePtr> byHandle;
  for (const mtp::File& record : records) {
    if (MtpNodePtr node = nodeForRecord(device, record)) {
      children.insert(node->name().toLower(), node);
      byHandle.insert(record.itemId, node);
    }
  }
  mChildren = children;
  // The maker's vendor listing names every handle of the folder, those the plain listing leaves
  // out too. A device that does not offer it has nothing more to tell.
  if (!device.Info().Supports(ptp::op::DodozeGetAllHandles)) {
    mEnumerated = true;
    return true;
  }
  device.ClearErrorStack();
  std::vector<uint8_t> data;
  if (device.GetGenericData(ptp::op::DodozeGetAllHandles, data, {mStorageId, parentHandle()}) != 0) {
    MtpDeviceUtilities::createError(device, error);
    return false;
  }
  for (size_t at = 0; at + 4 <= data.size(); at += 4) {
    const quint32 handle =
        quint32(data[at]) | quint32(data[at + 1]) << 8 | quint32(data[at + 2]) << 16 | quint32(data[at + 3]) << 24;
    MtpNodePtr node = byHandle.value(handle);
    if (!node) {
      const std::optional<mtp::File> record = device.GetFileMetadata(handle);
      if (!record || record->parentId != mItemId) continue;
      node = nodeForRecord(device, *record);
      if (!node) continue;
    }
    mChildren->insert(node->name().toLower(), node);
  }
  device.ClearErrorStack();
  mEnumerated = true;
  return true;
}

MtpNodePtr MtpFolder::getChild(const QString& name, mtp::Device& device, Error* error) {
  if (!mChildren && !enumerateWithDevice(device, error)) return nullptr;
  return mChildren->value(name.toLower());
}

std::optional<QList<MtpNodePtr>> MtpFolder::getChildren(mtp::Device& device, qint64 type, Error* error) {
  if (!mChildren && !enumerateWithDevice(device, error)) return std::nullopt;
  QList<MtpNodePtr> out;
  for (const MtpNodePtr& child : std::as_const(*mChildren))
    if (child->nodeType() == type) out.append(child);
  return out;
}

std::shared_ptr<MtpFolder> MtpFolder::createFolder(const QString& name, mtp::Device& device, Error* error) {
  if (mChildren) {
    if (const MtpNodePtr existing = mChildren->value(name.toLower())) {
      if (auto folder = std::dynamic_pointer_cast<MtpFolder>(existing)) return folder;
      mtpError(kMtpErrorWrongNodeType,
               QStringLiteral("Cannot create folder %1. A file with that name already exists").arg(name))
          .assignTo(error);
      return nullptr;
    }
  }
  device.ClearErrorStack();
  const quint32 handle = device.CreateFolder(name.toStdString(), parentHandle(), mStorageId);
  if (handle == 0) {
    MtpDeviceUtilities::createError(device, error);
    return nullptr;
  }
  auto folder = initWithName(name, handle, mStorageId, childPath(name));
  if (mChildren) mChildren->insert(name.toLower(), folder);
  return folder;
}

bool MtpFolder::deleteChild(const QString& name, mtp::Device& device, Error* error) {
  const MtpNodePtr child = mChildren ? mChildren->value(name.toLower()) : nullptr;
  if (!child) return true;
  device.ClearErrorStack();
  if (device.DeleteObject(child->itemId()) != 0) {
    MtpDeviceUtilities::createError(device, error);
    return false;
  }
  mChildren->remove(name.toLower());
  return true;
}

bool MtpFolder::deleteProtectedChild(const QString& name, mtp::Device& device, Error* error) {
  const MtpNodePtr child = mChildren ? mChildren->value(name.toLower()) : nullptr;
  if (!child) return true;
  device.ClearErrorStack();
  if (device.CustomOperation(ptp::op::DodozeProtectedDelete, {child->itemId()}) != 0) {
    MtpDeviceUtilities::createError(device, error);
    return false;
  }
  mChildren->remove(name.toLower());
  return true;
}

bool MtpFolder::renameAndDeleteChild(const QString& name, mtp::Device& device, Error* error) {
  const MtpNodePtr child = mChildren ? mChildren->value(name.toLower()) : nullptr;
  if (!child) return true;
  device.ClearErrorStack();
  const QString temporary = QStringLiteral("%1.tmp").arg(
      QUuid::createUuid().toString(QUuid::WithoutBraces).section(QLatin1Char('-'), 0, 0).toUpper());
  if (device.SetObjectFilename(child->itemId(), temporary.toStdString()) != 0) {
    MtpDeviceUtilities::createError(device, error);
    return false;
  }
  // Once renamed, the protected name is free whatever the delete answers.
  device.DeleteObject(child->itemId());
  device.ClearErrorStack();
  mChildren->remove(name.toLower());
  return true;
}

bool MtpFolder::renameChild(const QString& name, const QString& newName, mtp::Device& device, Error* error) {
  const MtpNodePtr child = mChildren ? mChildren->value(name.toLower()) : nullptr;
  if (!child) {
    mtpError(kMtpErrorNotFound, QStringLiteral("File Not Found")).assignTo(error);
    return false;
  }
  device.ClearErrorStack();
  if (device.SetObjectFilename(child->itemId(), newName.toStdString()) != 0) {
    MtpDeviceUtilities::createError(device, error);
    return false;
  }
  mChildren->remove(name.toLower());
  child->setNameAndPath(newName, childPath(newName));
  mChildren->insert(newName.toLower(), child);
  return true;
}

bool MtpFolder::write(const QString& source, quint64 size, const ptp::Fill& fill, const QString& name,
                      const std::optional<QVariantMap>& extendedInfo, mtp::Device& device, bool deleteProtected,
                      MtpProgressDelegate* progress, Error* error) {
  if (mChildren) {
    if (const MtpNodePtr existing = mChildren->value(name.toLower())) {
      if (existing->nodeType() == kMtpNodeFolder) {
        mtpError(kMtpErrorWrongNodeType, QStringLiteral("Node type is folder, expected file.")).assignTo(error);
        return false;
      }
      const bool deleted = deleteProtected ? deleteProtectedChild(existing->name(), device, error)
                                           : deleteChild(existing->name(), device, error);
      if (!deleted) return false;
    }
  }
  mtp::Track track;
  track.parentId = parentHandle();
  track.storageId = mStorageId;
  track.name = name.toStdString();
  track.size = size;
  track.modified = std::time(nullptr);
  if (extendedInfo) {
    track.title = extendedInfo->value(kMediaItemTrackNameKey).toString().toStdString();
    track.artist = extendedInfo->value(kMediaItemTrackArtistKey).toString().toStdString();
    track.genre = extendedInfo->value(kMediaItemTrackGenreKey).toString().toStdString();
    track.album = extendedInfo->value(kMediaItemTrackAlbumKey).toString().toStdString();
    track.duration = quint32(extendedInfo->value(kMediaItemTrackDurationKey).toULongLong());
    track.trackNumber = quint16(extendedInfo->value(kMediaItemTrackNumberKey).toULongLong());
  }
  mtp::Progress report;
  if (progress) report = [progress](uint64_t sent, uint64_t total) { progress->transferProgress(sent, total); };
  device.ClearErrorStack();
  DLOG_INFO("Starting transfer to [{}] from [{}].", name, source);
  const int result = extendedInfo ? device.SendTrack(track, fill, report) : device.SendFile(track, fill, report);
  if (result != 0) {
    MtpDeviceUtilities::createError(device, error);
    return false;
  }
  MtpNodePtr node;
  if (extendedInfo) {
    auto made = std::make_shared<MtpTrack>(track.itemId, name, childPath(name));
    made->title = QString::fromStdString(track.title);
    made->artist = QString::fromStdString(track.artist);
    made->album = QString::fromStdString(track.album);
    made->genre = QString::fromStdString(track.genre);
    made->duration = track.duration;
    made->trackNumber = track.trackNumber;
    made->categoryType = extendedInfo->value(kMediaItemTrackCategoryTypeKey).toULongLong();
    made->setFileSize(size);
    made->setDateModified(double(track.modified));
    made->setDateCreated(double(track.modified));
    node = made;
  } else {
    node = MtpFile::initWithDevice(device, track, childPath(name));
  }
  if (mChildren) mChildren->insert(name.toLower(), node);
  DLOG_INFO("Finished transfer to [{}] from [{}].", name, source);
  return true;
}

bool MtpFolder::writeFile(const QString& sourcePath, quint64 sourceOffset, const QString& name,
                          const std::optional<QVariantMap>& extendedInfo, mtp::Device& device, bool deleteProtected,
                          MtpProgressDelegate* progress, Error* error) {
  QFile file(sourcePath);
  if (!file.open(QIODevice::ReadOnly)) {
    Error::posix(ENOENT, sourcePath).assignTo(error);
    return false;
  }
  const quint64 whole = quint64(file.size());
  if (sourceOffset > whole || (sourceOffset && !file.seek(qint64(sourceOffset)))) {
    Error::posix(EINVAL, sourcePath).assignTo(error);
    return false;
  }
  const ptp::Fill fill = [&file](uint8_t* out, size_t room) {
    const qint64 got = file.read(reinterpret_cast<char*>(out), qint64(room));
    return got > 0 ? size_t(got) : size_t(0);
  };
  return write(sourcePath, whole - sourceOffset, fill, name, extendedInfo, device, deleteProtected, progress, error);
}

bool MtpFolder::writeData(const QByteArray& data, const QString& name, const std::optional<QVariantMap>& extendedInfo,
                          mtp::Device& device, bool deleteProtected, MtpProgressDelegate* progress, Error* error) {
  qsizetype offset = 0;
  const ptp::Fill fill = [&data, &offset](uint8_t* out, size_t room) {
    const size_t n = std::min(room, size_t(data.size() - offset));
    if (n) std::memcpy(out, data.constData() + offset, n);
    offset += qsizetype(n);
    return n;
  };
  return write(QString(), quint64(data.size()), fill, name, extendedInfo, device, deleteProtected, progress, error);
}
