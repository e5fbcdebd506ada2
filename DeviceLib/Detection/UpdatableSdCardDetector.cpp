#include "DeviceLib/Detection/UpdatableSdCardDetector.h"

#include "DeviceLib/Detection/DeviceFinderUtils.h"
#include "platform/Log.h"

#include <QDir>
#include <QHash>

std::shared_ptr<UpdatableSdCardDetector> UpdatableSdCardDetector::create(std::shared_ptr<Workspace> workspace) {
  std::shared_ptr<UpdatableSdCardDetector> detector(
      new UpdatableSdCardDetector(workspace ? std::move(workspace) : Workspace::shared()));
  // Removed in the destructor, which waits for a call under way: no reference is held.
  UpdatableSdCardDetector* self = detector.get();
  auto& center = detector->mWorkspace->notificationCenter();
  detector->mMountObserver = center.addObserver(kVolumeDidMount, [self](const platform::Notification& n) {
    self->volumeMounted(n.userInfo.value(kVolumeURLKey).toUrl());
  });
  detector->mUnmountObserver = center.addObserver(kVolumeDidUnmount, [self](const platform::Notification& n) {
    self->volumeUnmounted(n.userInfo.value(kVolumeURLKey).toUrl());
  });
  detector->mWorkspace->startWatching();
  // One read of the mount table serves every volume mounted now; at a path mounted more than
  // once, the last mount is the one seen there.
  const QList<VolumeInfo> volumes = detector->mWorkspace->mountedVolumes();
  QHash<QString, VolumeInfo> shown;
  for (const VolumeInfo& volume : volumes) shown.insert(QDir::cleanPath(volume.path), volume);
  for (const VolumeInfo& volume : volumes) {
    const QUrl url = volume.url();
    if (!url.isLocalFile()) continue;
    const auto disk = shown.constFind(QDir::cleanPath(url.toLocalFile()));
    if (disk == shown.constEnd() || !DeviceFinderUtils::isDodozeSdCard(*disk)) continue;
    if (const auto card = detector->cardOn(url)) {
      std::lock_guard lock(detector->mMutex);
      detector->mConnected.insert(url, *card);
    }
  }
  return detector;
}

UpdatableSdCardDetector::UpdatableSdCardDetector(std::shared_ptr<Workspace> workspace)
    : mWorkspace(std::move(workspace)) {}

void UpdatableSdCardDetector::setHandler(Handler handler) {
  std::lock_guard lock(mMutex);
  mHandler = std::move(handler);
}

UpdatableSdCardDetector::~UpdatableSdCardDetector() {
  mMountObserver.remove();
  mUnmountObserver.remove();
}

std::optional<DodozeMountedSdCard> UpdatableSdCardDetector::cardOn(const QUrl& volume) const {
  const MountPointPtr mountPoint = std::make_shared<DodozeSdMountPoint>(volume);
  DodozeSdCardReader reader(mountPoint);
  return DodozeMountedSdCard::initWithReader(reader, mountPoint);
}

void UpdatableSdCardDetector::volumeMounted(const std::optional<QUrl>& volume) {
  if (!volume || volume->isEmpty()) {
    DLOG_WARN("Volume mounted, but no URL provided.");
    return;
  }
  if (!DeviceFinderUtils::isDodozeSdCardVolume(*mWorkspace, volume)) return;
  DLOG_INFO("Dodoze SD Card mounted at {}", *volume);
  const auto card = cardOn(*volume);
  if (!card) return;
  Handler handler;
  {
    std::lock_guard lock(mMutex);
    mConnected.insert(volumeUrlForPath(volume->toLocalFile()), *card);
    handler = mHandler;
  }
  if (handler) handler(*card, true);
}

void UpdatableSdCardDetector::volumeUnmounted(const std::optional<QUrl>& volume) {
  if (!volume || volume->isEmpty()) {
    DLOG_WARN("Volume unmounted, but no URL provided.");
    return;
  }
  DLOG_INFO("Updatable Sd Card unmounted: {}", *volume);
  std::optional<DodozeMountedSdCard> card;
  Handler handler;
  {
    std::lock_guard lock(mMutex);
    const QUrl key = volumeUrlForPath(volume->toLocalFile());
    if (mConnected.contains(key)) card = mConnected.take(key);
    handler = mHandler;
  }
  if (card && handler) handler(*card, false);
}

QList<DodozeMountedSdCard> UpdatableSdCardDetector::getConnectedDodozeSdCards() const {
  std::lock_guard lock(mMutex);
  return mConnected.values();
}
