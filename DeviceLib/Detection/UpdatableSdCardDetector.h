#pragma once
// Turns the mounting and unmounting of map card volumes into card notifications
// (".SdCardConnected", ".SdCardDisconnected", posted on the main thread) and answers the cards
// connected now. It subscribes to the workspace's volume events when made, and records the
// cards already mounted then (without announcing them).

#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"

#include <QMap>
#include <mutex>

class UpdatableSdCardDetector : public std::enable_shared_from_this<UpdatableSdCardDetector> {
 public:
  static std::shared_ptr<UpdatableSdCardDetector> create(std::shared_ptr<Workspace> workspace = nullptr);
  ~UpdatableSdCardDetector();

  void volumeMounted(const std::optional<QUrl>& volume);
  void volumeUnmounted(const std::optional<QUrl>& volume);
  QList<DodozeMountedSdCard> getConnectedDodozeSdCards() const;
  StandardReaderFactory& factory() { return mFactory; }

 private:
  explicit UpdatableSdCardDetector(std::shared_ptr<Workspace> workspace);
  std::optional<DodozeMountedSdCard> cardAt(const QUrl& volume) const;

  std::shared_ptr<Workspace> mWorkspace;
  StandardReaderFactory mFactory;
  mutable std::mutex mMutex;
  QMap<QUrl, DodozeMountedSdCard> mConnected;
  platform::NotificationObserver mMountObserver;
  platform::NotificationObserver mUnmountObserver;
};
