#include "DeviceLib/DeviceIO/MTP/MtpDeviceAgent.h"

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceManager.h"
#include "DeviceLib/DeviceIO/MTP/MtpErrors.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QTimeZone>

std::shared_ptr<MtpDeviceAgent> MtpDeviceAgent::createMtpDeviceAgentFromMountPoint(const MountPointPtr& mountPoint,
                                                                                   Error* error) {
  auto mtp = std::dynamic_pointer_cast<MtpMountPoint>(mountPoint);
  if (!mtp) return nullptr;
  MtpDeviceConnectionPtr connection =
      MtpDeviceManager::sharedManager()->openDeviceWithSerialNumber(mtp->serialNumber(), error);
  if (!connection) return nullptr;
  // The session's mount point carries the storage slots its description declares.
  auto sessionMountPoint = std::dynamic_pointer_cast<MtpMountPoint>(connection->mountPoint());
  return std::make_shared<MtpDeviceAgent>(sessionMountPoint ? sessionMountPoint : mtp, std::move(connection));
}

MtpDeviceAgent::MtpDeviceAgent(std::shared_ptr<MtpMountPoint> mountPoint, MtpDeviceConnectionPtr connection)
    : mMountPoint(std::move(mountPoint)), mDevice(std::move(connection)) {}

void MtpDeviceAgent::close() { mDevice->close(); }

std::optional<QStringList> MtpDeviceAgent::enumerateStorageLocation(quint64 location, const QString& path,
                                                                    bool recursive, const ProgressPtr&, Error* error) {
  if (!checkDevicePath(path, error)) return std::nullopt;
  return mDevice->enumerate(path, location, true, recursive, error);
}

std::optional<QStringList> MtpDeviceAgent::enumerateDirectoriesAtStorageLocation(quint64 location, const QString& path,
                                                                                 bool recursive, Error* error) {
  if (!checkDevicePath(path, error)) return std::nullopt;
  return mDevice->enumerate(path, location, false, recursive, error);
}

bool MtpDeviceAgent::fileExistsAtStorageLocation(quint64 location, const QString& path) {
  return checkDevicePath(path, nullptr) && mDevice->nodeExists(path, location, kMtpNodeFile);
}

bool MtpDeviceAgent::directoryExistsAtStorageLocation(quint64 location, const QString& path) {
  return checkDevicePath(path, nullptr) && mDevice->nodeExists(path, location, kMtpNodeFolder);
}

std::optional<QByteArray> MtpDeviceAgent::readFileAtStorageLocation(quint64 location, const QString& path,
                                                                    Error* error) {
  if (!checkDevicePath(path, error)) return std::nullopt;
  return mDevice->readFile(path, location, error);
}

bool MtpDeviceAgent::transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) {
  for (const TransferObject& object : objects) {
    const QString& devicePath =
        object.direction() == TransferObject::kDirectionFromDevice ? object.sourcePath() : object.destinationPath();
    if (!checkDevicePath(devicePath, error)) return false;
  }
  return mDevice->transferFiles(objects, progress, error);
}

bool MtpDeviceAgent::deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) {
  if (!checkDevicePath(path, error)) return false;
  return mDevice->deleteNode(path, kMtpNodeFile, location, error);
}

bool MtpDeviceAgent::deleteDirectoryAtStorageLocation(quint64 location, const QString& path, Error* error) {
  if (!checkDevicePath(path, error)) return false;
  return mDevice->deleteNode(path, kMtpNodeFolder, location, error);
}

std::optional<QVariantMap> MtpDeviceAgent::fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                                           Error*) {
  if (!checkDevicePath(path, nullptr)) return QVariantMap();
  return mDevice->getFileAttributesAtPath(path, location);
}

quint64 MtpDeviceAgent::fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) {
  if (!checkDevicePath(path, error)) return 0;
  return mDevice->fileSize(path, location, error);
}

quint64 MtpDeviceAgent::totalCapacityOfStorageLocation(quint64 location, Error* error) {
  switch (location) {
    case kStorageLocationMediaStorage: return mDevice->totalMediaCapacity(error);
    case kStorageLocationSD: return mDevice->totalSDCapacity(error);
    case kStorageLocationInternal: return mDevice->totalInternalCapacity(error);
    default: return 0;
  }
}

quint64 MtpDeviceAgent::freeSpaceOfStorageLocation(quint64 location, Error* error) {
  switch (location) {
    case kStorageLocationMediaStorage: return mDevice->freeMediaSpace(error);
    case kStorageLocationSD: return mDevice->freeSDSpace(error);
    case kStorageLocationInternal: return mDevice->freeInternalSpace(error);
    default: return 0;
  }
}

void MtpDeviceAgent::refreshSD() { mDevice->refreshSD(); }

bool MtpDeviceAgent::setTime(const QDateTime&, Error*) { return mDevice->setUTCTimeWithLocalOffset(); }

QString MtpDeviceAgent::getMtpVersion() { return mDevice->getMtpVersion(); }

std::optional<QString> MtpDeviceAgent::md5Internal(const QString& path, Error* error) {
  if (!checkDevicePath(path, error)) return std::nullopt;
  return mDevice->md5(path, kStorageLocationInternal, error);
}

std::optional<QString> MtpDeviceAgent::md5AtStorageLocation(quint64 location, const QString& path, Error* error) {
  if (!checkDevicePath(path, error)) return std::nullopt;
  return mDevice->md5(path, location, error);
}

// ---- Media ----

DFMediaItem MtpDeviceAgent::mediaItemForTrack(const MtpTrack& track) {
  return DFMediaItem(track.title.value_or(QString()), track.artist.value_or(QString()), track.album.value_or(QString()),
                     track.genre.value_or(QString()), track.duration, track.trackNumber, track.path(),
                     qint64(track.categoryType),
                     QDateTime::fromSecsSinceEpoch(qint64(track.dateModified()), QTimeZone::utc()), track.fileSize());
}

QList<DFMediaItem> MtpDeviceAgent::getMediaItems() {
  std::lock_guard lock(mDevice->lock());
  QList<DFMediaItem> items;
  for (const auto& track : mDevice->getAllTracks()) items.append(mediaItemForTrack(*track));
  return items;
}

QList<DFPlaylistMediaItem> MtpDeviceAgent::getPlaylistMediaItems() {
  // The paths, the files and their tracks in one turn of the session.
  std::lock_guard lock(mDevice->lock());
  QList<DFPlaylistMediaItem> playlists;
  for (const QString& path : mDevice->getAllPlaylistPaths(nullptr)) {
    const QString title = QFileInfo(path.section(QLatin1Char('/'), -1)).completeBaseName();
    QList<DFMediaItem> items;
    if (const auto bytes = readFileAtStorageLocation(kStorageLocationMediaStorage, path, nullptr)) {
      QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      const QString text = utf8.decode(*bytes);
      if (!utf8.hasError()) {
        for (const QString& line : text.split(QStringLiteral("\r\n"))) {
          if (line.isEmpty() || !checkDevicePath(line, nullptr)) continue;
          if (const auto track = mDevice->getTrackAtPath(line)) items.append(mediaItemForTrack(*track));
        }
      }
    }
    const quint64 count = quint64(items.size());
    playlists.append(DFPlaylistMediaItem(title, std::move(items), count));
  }
  return playlists;
}

std::optional<QImage> MtpDeviceAgent::getAlbumArtForTrack(const QString& trackPath) {
  return mDevice->getAlbumArtForTrack(trackPath);
}

quint64 MtpDeviceAgent::getMediaCapacityUsed() { return mDevice->mediaCapacityUsed(); }
QString MtpDeviceAgent::getMediaPodcastsPath() { return mDevice->getMediaPodcastsPath(); }
QString MtpDeviceAgent::getMediaAudiobooksPath() { return mDevice->getMediaAudiobooksPath(); }
QString MtpDeviceAgent::getMediaPlaylistsPath() { return mDevice->getMediaPlaylistsPath(); }
QString MtpDeviceAgent::getMediaTracksPath() { return mDevice->getMediaTracksPath(); }

// ---- The kind ----

namespace {

// MTP devices: connecting opens (or shares) the device's session by its serial number; the
// description is the file the device holds, read over the same session.
class MtpKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error* error) override {
    return MtpDeviceAgent::createMtpDeviceAgentFromMountPoint(mountPoint, error);
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData,
                           Error* error) override {
    return describeMtpDevice(mountPoint, fitData, error);
  }
};

}  // namespace

void registerMtpDevices() { DeviceKinds::registerKind(kMountTypeMTP, std::make_shared<MtpKind>()); }
