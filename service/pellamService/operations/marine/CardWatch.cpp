#include "service/pellamService/operations/marine/CardWatch.h"

#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "platform/Log.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

bool samePlace(const QString& a, const QString& b) {
  if (QDir::cleanPath(a) == QDir::cleanPath(b)) return true;
  const QString canonical = QFileInfo(a).canonicalFilePath();
  return !canonical.isEmpty() && canonical == QFileInfo(b).canonicalFilePath();
}

}  // namespace

CardWatch::CardWatch(const QString& path, std::shared_ptr<Workspace> workspace)
    : mPath(path), mWorkspace(workspace ? std::move(workspace) : Workspace::shared()) {
  if (!mWorkspace || mPath.isEmpty()) return;
  mUnmounted = mWorkspace->notificationCenter().addObserver(
      kVolumeDidUnmount, [left = mLeft, path = mPath](const platform::Notification& notification) {
        const QUrl url = notification.userInfo.value(kVolumeURLKey).toUrl();
        if (!url.isLocalFile() || !samePlace(url.toLocalFile(), path)) return;
        if (!left->exchange(true)) DLOG_WARN("The card at {} was removed while a marine job wrote it", path);
      });
}

CardWatch::~CardWatch() = default;

bool CardWatch::stillIn(const DetectedVolume& card, Error* error) const {
  if (!left() && card.present()) return true;
  leftError(mPath).assignTo(error);
  return false;
}

Error CardWatch::leftError(const QString& path) {
  Error gone = volumeGoneError(path);
  DeviceAgentUtils::translateError(&gone);
  return gone;
}
