#pragma once
// The media operations of one device as short-lived proxies: each sends one start call to the
// service, listens to the service's callbacks for as long as it lives and, once its operation
// is complete, hands the result to its completion (on the main thread). Writes and removals run
// the modal progress window meanwhile.
//
// The start call is synchronous and callbacks keep coming while it waits: a proxy keeps the
// completed progress of its device that arrives before it knows its token, and matches it once
// the call has answered, so an early completion is never lost.

#include "client/UI/MusicManagement/Library/DeviceMediaLibrary.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/operation/DeviceOpProgress.h"

#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class MediaOperationProgressWindowController;

class MediaOperationProxy : public IPCClientListener, public std::enable_shared_from_this<MediaOperationProxy> {
 public:
  MediaOperationProxy(quint32 unitID, ServiceClient& client);
  ~MediaOperationProxy() override;
  // Starts listening (right after construction, before the start call).
  void listen();

  void updateStateChanged(const DeviceOpProgress& progress, quint32 device) override;
  // The operation ends with a lost service, as failed.
  void serviceConnectionLost() override;

 protected:
  // Sends the start call; the token, or none when the service took nothing.
  using Start = std::function<std::optional<OperationToken>(IPCServiceProtocol&)>;
  std::optional<OperationToken> start(const Start& call);
  // Called once, on the main thread, with the operation's completed progress.
  virtual void completed(const DeviceOpProgress& progress) = 0;
  // Opens the operation's progress window, which closes once the operation ends (the test
  // runner's stand-in in tests).
  void runProgressWindow(const OperationToken& token, qint64 total);

  quint32 mUnitID;
  ServiceClient& mClient;

 private:
  void match(const DeviceOpProgress& progress);

  ListenerRegistration mListening;
  std::mutex mMutex;
  bool mStarting = false;
  QSet<OperationToken> mTokens;
  QList<DeviceOpProgress> mEarly;
  bool mDone = false;
  // The progress window while it runs.
  QPointer<MediaOperationProgressWindowController> mWindow;
};

class ReadMediaOperationProxy : public MediaOperationProxy {
 public:
  using Completion = std::function<void(std::shared_ptr<DeviceMediaLibrary> library, std::optional<Error> error)>;
  ReadMediaOperationProxy(quint32 unitID, ServiceClient& client, Completion completion);
  void readDeviceMedia();
  const std::optional<OperationToken>& readFilesToken() const { return mReadFilesToken; }

 private:
  void completed(const DeviceOpProgress& progress) override;
  Completion mCompletion;
  std::optional<OperationToken> mReadFilesToken;
};

class WriteMediaOperationProxy : public MediaOperationProxy {
 public:
  using Completion =
      std::function<void(QList<TransferableMediaItem> transferables, bool succeeded, std::optional<Error> error)>;
  WriteMediaOperationProxy(quint32 unitID, ServiceClient& client, Completion completion);
  void writeDeviceMedia(const QList<MediaItem>& items);
  void writeDevicePlaylists(const QList<PlaylistMediaItem>& playlists);

 private:
  void completed(const DeviceOpProgress& progress) override;
  Completion mCompletion;
  std::optional<OperationToken> mWriteFilesToken, mWritePlaylistsToken;
};

class RemoveMediaOperationProxy : public MediaOperationProxy {
 public:
  using Completion = std::function<void(bool succeeded, std::optional<Error> error)>;
  RemoveMediaOperationProxy(quint32 unitID, ServiceClient& client, Completion completion);
  void removeDeviceMedia(const QList<MediaItem>& items);
  void removeDevicePlaylists(const QList<PlaylistMediaItem>& playlists);

 private:
  void completed(const DeviceOpProgress& progress) override;
  Completion mCompletion;
  std::optional<OperationToken> mRemoveFilesToken;
};

// Runs the progress window of a media operation modally; the proxies call it after a start.
// Tests replace it (null: the real window).
using MediaProgressWindowRunner = std::function<void(quint32 unitID, const OperationToken& token, qint64 total)>;
void setMediaProgressWindowRunner(MediaProgressWindowRunner runner);

// The per-file results of a write, split by outcome (status 0 is a success).
namespace media_utilities {
QSet<TransferableMediaItem> getAllFailedTransferables(const QList<TransferableMediaItem>& transferables);
QSet<MediaItem> getAllSuccessfulMediaItemsFromTransferables(const QList<TransferableMediaItem>& transferables);
QSet<MediaItem> getAllFailedMediaItemsFromTransferables(const QList<TransferableMediaItem>& transferables);
}  // namespace media_utilities

size_t qHash(const TransferableMediaItem& item, size_t seed = 0);
