#include "client/UI/MusicManagement/Library/DeviceMediaManager.h"

DeviceMediaManager::DeviceMediaManager(quint32 unitID, ServiceClient& client) : mUnitID(unitID), mClient(client) {}

std::shared_ptr<DeviceMediaLibrary> DeviceMediaManager::library() const {
  std::lock_guard lock(mMutex);
  return mLibrary;
}

bool DeviceMediaManager::isLibraryLoaded() const {
  std::lock_guard lock(mMutex);
  return mIsLibraryLoaded;
}

void DeviceMediaManager::readDeviceMedia(std::function<void(std::optional<Error>)> completion) {
  auto proxy = std::make_shared<ReadMediaOperationProxy>(
      mUnitID, mClient, [this, completion](std::shared_ptr<DeviceMediaLibrary> library, std::optional<Error> error) {
        {
          std::lock_guard lock(mMutex);
          mIsLibraryLoaded = library->isLoaded();
          mLibrary = std::move(library);
        }
        if (completion) completion(error);
      });
  {
    std::lock_guard lock(mMutex);
    mReadMediaOpProxy = proxy;
  }
  proxy->listen();
  proxy->readDeviceMedia();
}

void DeviceMediaManager::writeDeviceMedia(const QList<MediaItem>& items,
                                          WriteMediaOperationProxy::Completion completion) {
  auto proxy = std::make_shared<WriteMediaOperationProxy>(
      mUnitID, mClient,
      [this, completion](QList<TransferableMediaItem> transferables, bool ok, std::optional<Error> e) {
        library()->addMediaItems(media_utilities::getAllSuccessfulMediaItemsFromTransferables(transferables));
        if (completion) completion(transferables, ok, e);
      });
  {
    std::lock_guard lock(mMutex);
    mWriteMediaOpProxy = proxy;
  }
  proxy->listen();
  proxy->writeDeviceMedia(items);
}

void DeviceMediaManager::writeDevicePlaylists(const QList<PlaylistMediaItem>& playlists,
                                              WriteMediaOperationProxy::Completion completion) {
  auto proxy = std::make_shared<WriteMediaOperationProxy>(
      mUnitID, mClient,
      [this, playlists, completion](QList<TransferableMediaItem> transferables, bool ok, std::optional<Error> e) {
        library()->addPlaylists(QSet<PlaylistMediaItem>(playlists.begin(), playlists.end()),
                                media_utilities::getAllSuccessfulMediaItemsFromTransferables(transferables));
        if (completion) completion(transferables, ok, e);
      });
  {
    std::lock_guard lock(mMutex);
    mWriteMediaOpProxy = proxy;
  }
  proxy->listen();
  proxy->writeDevicePlaylists(playlists);
}

void DeviceMediaManager::removeDeviceMedia(const QList<MediaItem>& items,
                                           RemoveMediaOperationProxy::Completion completion) {
  auto proxy = std::make_shared<RemoveMediaOperationProxy>(mUnitID, mClient,
                                                           [this, items, completion](bool ok, std::optional<Error> e) {
                                                             // Taken out whether or not the service managed it.
                                                             library()->removeMediaItems(items);
                                                             if (completion) completion(ok, e);
                                                           });
  {
    std::lock_guard lock(mMutex);
    mRemoveMediaOpProxy = proxy;
  }
  proxy->listen();
  proxy->removeDeviceMedia(items);
}

void DeviceMediaManager::removeDevicePlaylists(const QList<PlaylistMediaItem>& playlists,
                                               RemoveMediaOperationProxy::Completion completion) {
  auto proxy = std::make_shared<RemoveMediaOperationProxy>(
      mUnitID, mClient, [this, playlists, completion](bool ok, std::optional<Error> e) {
        library()->removePlaylistMediaItems(playlists);
        if (completion) completion(ok, e);
      });
  {
    std::lock_guard lock(mMutex);
    mRemoveMediaOpProxy = proxy;
  }
  proxy->listen();
  proxy->removeDevicePlaylists(playlists);
}
