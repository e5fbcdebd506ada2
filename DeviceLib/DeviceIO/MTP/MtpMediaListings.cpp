// The music of an MTP device: its tracks with their metadata and category, its playlist files,
// one track by path, the space media take and whether a storage's tree is listed whole. Parts of
// StandardMtpDeviceConnection.

#include "DeviceLib/DeviceIO/MTP/MtpDeviceConnection.h"
#include "DeviceLib/DeviceIO/MTP/MtpErrors.h"
#include "platform/Log.h"

#include <QFileInfo>

QList<std::shared_ptr<MtpTrack>> StandardMtpDeviceConnection::getAllTracks() {
  std::lock_guard lock(mLock);
  QList<std::shared_ptr<MtpTrack>> out;
  if (!mDevice) return out;
  const QStringList paths =
      enumerate(QString(), kStorageLocationMediaStorage, true, true, nullptr).value_or(QStringList());
  const QString podcasts = getMediaPodcastsPath().toLower();
  const QString audiobooks = getMediaAudiobooksPath().toLower();
  for (const QString& path : paths) {
    const auto track =
        std::dynamic_pointer_cast<MtpTrack>(nodeForPath(path, kStorageLocationMediaStorage, false, nullptr));
    if (!track) continue;
    // Tracks from the cache keep their metadata: a second listing reads none.
    if (track->duration == 0) {
      if (const auto metadata = mDevice->GetTrackMetadata(track->itemId())) track->updateWithTrack(*metadata);
      mDevice->ClearErrorStack();
      const QString first = path.section(QLatin1Char('/'), 0, 0).toLower();
      track->categoryType = !podcasts.isEmpty() && first == podcasts       ? 6
                            : !audiobooks.isEmpty() && first == audiobooks ? 7
                                                                           : 4;
    }
    out.append(std::static_pointer_cast<MtpTrack>(track->clone()));
  }
  archiveStorageLocationsToDisk(kStorageLocationMediaStorage);
  return out;
}

QStringList StandardMtpDeviceConnection::getAllPlaylistPaths(Error* error) {
  std::lock_guard lock(mLock);
  if (!mDevice) {
    mtpDisconnectedError().assignTo(error);
    return {};
  }
  if (!storageLocationEnumerated(kStorageLocationMediaStorage, nullptr))
    enumerate(QString(), kStorageLocationMediaStorage, true, false, nullptr);
  Error resolving;
  const MtpNodePtr node = nodeForPath(getMediaPlaylistsPath(), kStorageLocationMediaStorage, false, &resolving);
  const auto folder = std::dynamic_pointer_cast<MtpFolder>(node);
  if (!folder) {
    // A device without its playlists folder has no playlists.
    if (!resolving.domain().isEmpty() && resolving.code() != kMtpErrorNotFound) resolving.assignTo(error);
    return {};
  }
  QStringList out;
  const auto files = folder->getFiles(*mDevice, error);
  if (!files) return out;
  for (const MtpNodePtr& file : *files) {
    const QString extension = QFileInfo(file->name()).suffix();
    if (extension == kM3U8FileExtension || extension == kM3UFileExtension) out.append(file->path());
  }
  return out;
}

std::shared_ptr<MtpTrack> StandardMtpDeviceConnection::getTrackAtPath(const QString& path) {
  std::lock_guard lock(mLock);
  if (!mDevice) return nullptr;
  const auto track =
      std::dynamic_pointer_cast<MtpTrack>(nodeForPath(path, kStorageLocationMediaStorage, false, nullptr));
  return track ? std::static_pointer_cast<MtpTrack>(track->clone()) : nullptr;
}

std::optional<QImage> StandardMtpDeviceConnection::getAlbumArtForTrack(const QString& path) {
  std::lock_guard lock(mLock);
  if (mDevice) nodeForPath(path, kStorageLocationMediaStorage, false, nullptr);
  return std::nullopt;  // MTP devices give no album art
}

quint64 StandardMtpDeviceConnection::getSizeOfFolder(const std::shared_ptr<MtpFolder>& folder) {
  if (!folder || !mDevice) return 0;
  quint64 size = 0;
  // Iteratively: the tree's depth is the device's to choose.
  QList<std::shared_ptr<MtpFolder>> pending{folder};
  while (!pending.isEmpty()) {
    const std::shared_ptr<MtpFolder> current = pending.takeLast();
    if (const auto files = current->getFiles(*mDevice, nullptr)) {
      for (const MtpNodePtr& node : *files) {
        auto* file = static_cast<MtpFile*>(node.get());
        if (file->fileSize() == 0) populateFileAttributesForFile(*file);
        size += file->fileSize();
      }
    }
    if (const auto subfolders = current->getSubfolders(*mDevice, nullptr))
      for (const MtpNodePtr& sub : *subfolders) pending.append(std::static_pointer_cast<MtpFolder>(sub));
  }
  return size;
}

quint64 StandardMtpDeviceConnection::mediaCapacityUsed() {
  std::lock_guard lock(mLock);
  if (!mDevice) return 0;
  if (!storageLocationEnumerated(kStorageLocationMediaStorage, nullptr))
    enumerate(QString(), kStorageLocationMediaStorage, true, true, nullptr);
  const std::shared_ptr<MtpFolder> root = mediaRoot(nullptr);
  if (!root) return 0;
  const quint64 whole = getSizeOfFolder(root);
  // The maker's own folder on the media storage is no media.
  const auto dodoze = std::dynamic_pointer_cast<MtpFolder>(root->getChild(QStringLiteral("Dodoze"), *mDevice, nullptr));
  const quint64 own = dodoze ? getSizeOfFolder(dodoze) : 0;
  archiveStorageLocationsToDisk(kStorageLocationMediaStorage);
  return whole > own ? whole - own : 0;
}

bool StandardMtpDeviceConnection::folderIsEnumerated(const std::shared_ptr<MtpFolder>& folder, Error* error) {
  if (!folder || !folder->isEnumerated() || !mDevice) return false;
  QList<std::shared_ptr<MtpFolder>> pending{folder};
  while (!pending.isEmpty()) {
    const std::shared_ptr<MtpFolder> current = pending.takeLast();
    if (!current->isEnumerated()) return false;
    const auto subfolders = current->getSubfolders(*mDevice, error);
    if (!subfolders) return false;
    for (const MtpNodePtr& sub : *subfolders) pending.append(std::static_pointer_cast<MtpFolder>(sub));
  }
  return true;
}

bool StandardMtpDeviceConnection::storageLocationEnumerated(quint64 location, Error* error) {
  if (location == kStorageLocationInternal) return folderIsEnumerated(mInternalRoot, error);
  if (location == kStorageLocationSD) return folderIsEnumerated(mSdRoot, error);
  return false;
}
