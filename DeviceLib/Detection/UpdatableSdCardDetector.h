#pragma once
// Turns the mounting and unmounting of map card volumes into card events for its handler (the
// device detector hands them to its device list) and answers the cards connected now. It
// subscribes to the workspace's volume events when made, and records the cards already mounted
// then (without announcing them).

#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceDataTypes/MountedDevice.h"
#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"

#include <QMap>
#include <functional>
#include <mutex>

class UpdatableSdCardDetector : public std::enable_shared_from_this<UpdatableSdCardDetector> {
 public:
  static std::shared_ptr<UpdatableSdCardDetector> create(std::shared_ptr<Workspace> workspace = nullptr);
  ~UpdatableSdCardDetector();

  // Told of every card that is mounted (true) or unmounted (false), on the workspace's thread.
  using Handler = std::function<void(const DodozeMountedSdCard& card, bool connected)>;
  void setHandler(Handler handler);

  void volumeMounted(const std::optional<QUrl>& volume);
  void volumeUnmounted(const std::optional<QUrl>& volume);
  QList<DodozeMountedSdCard> getConnectedDodozeSdCards() const;
  StandardReaderFactory& factory() { return mFactory; }

 private:
  explicit UpdatableSdCardDetector(std::shared_ptr<Workspace> workspace);
  // The card of a volume already known to be one.
  std::optional<DodozeMountedSdCard> cardOn(const QUrl& volume) const;

  std::shared_ptr<Workspace> mWorkspace;
  StandardReaderFactory mFactory;
  mutable std::mutex mMutex;
  QMap<QUrl, DodozeMountedSdCard> mConnected;
  Handler mHandler;
  platform::NotificationObserver mMountObserver;
  platform::NotificationObserver mUnmountObserver;
};
