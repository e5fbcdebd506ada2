#pragma once
// Copies songs, podcasts and audiobooks of the computer's music library to a music-capable
// device, and deletes them from it.
//
// WriteMediaFilesOperation decides each item's path on the device when it is made (MediaHelper:
// podcasts and audiobooks into their folders when the device has them, every other item into
// tracks/artist/album/), leaves out the files already there, and copies the rest one after
// another, each with a child WriteFileOperation it starts and gives the device itself, in the
// request's order. It sums the children's progress into its own and reports, per item, how its
// copy went ("progress_transferable_media_items", statuses of TransferableMediaItem: 0 copied,
// 1 no room, 2 no device, 3 canceled, 4 any other reason) and how many copies it started
// ("progress_completed_transfers"). A failed copy does not stop it: the next item is copied. It
// ends in phase 8 when every copy it started went well, in 9 when some did not (its error,
// kVastelMediaTransferIncompleteError, counts them; the outcomes stay in its user info), in 10
// when canceled: a send of which songs failed is not told as a success.
//
// RemoveMediaFilesOperation deletes the items' files (paths on the device's media storage) and
// the album and artist folders below the tracks folder that become empty; it stays inside the
// tracks, podcasts and audiobooks folders and never deletes one of them. It needs the device
// mounted when it starts (206); a deletion that fails stops it with "VastelErrorDomain" 700.
//
// Threads: made on the main thread (the media folders and the existence checks are device calls
// made there); the children run on the pool, one after another, each started from the end of the
// previous one; their progress reaches the parent on the main thread.

#include "core/Media/MediaItem.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/DeviceFileOperation.h"
#include "service/pellamService/operations/WriteFileOperation.h"

#include <mutex>

// Media writes, in the system's own error domain: some of the items the write started did not
// reach the device.
inline constexpr VastelErrorCode kVastelMediaTransferIncompleteError = static_cast<VastelErrorCode>(702);

// The phase a media write ends in with the outcomes of its info: 8, or 9 when some of them
// (canceled ones aside) did not reach the device; and its info, with the error of such a write
// (kVastelMediaTransferIncompleteError, which counts them).
std::pair<qint32, ProgressInfo> mediaWriteEnd(ProgressInfo info);

class WriteMediaFilesOperation : public DeviceFileOperation, public DeviceOpDelegate {
 public:
  // `presence` AsCreated: a child of a playlist write, given the device by its parent.
  WriteMediaFilesOperation(XMLDevicePtr device, DeviceFileServices services, QList<MediaItem> mediaItems,
                           Presence presence = Presence::Wait);

  const QList<MediaItem>& mediaItems() const { return mMediaItems; }
  // The device path of every requested item, in the request's order, those already on the device
  // too (items without a usable file name are left out).
  const QStringList& relativeMediaItemPaths() const { return mRelativeMediaItemPaths; }
  // The outcomes so far, in the order they came.
  QList<TransferableMediaItem> transferableMediaItems() const;
  quint64 aggregateFilesTransfered() const;
  // The children that copy, in the request's order.
  QList<std::shared_ptr<WriteFileOperation>> children() const;

  // DeviceOpDelegate (the children's reports, on the main thread).
  void operationStatusChanged(const DeviceOpProgress&) override {}
  void operationProgressChanged(const DeviceOpProgress&) override { buildProgress(); }

 protected:
  void work(const XMLDevicePtr& device) override;
  void onCancel() override;
  QString operationClassName() const override { return QStringLiteral("WriteMediaFilesOperation"); }

 private:
  struct Child {
    MediaItem item;
    std::shared_ptr<WriteFileOperation> operation;
  };
  // Starts the next child; false when none is left (a complete operation starts none).
  bool startNextTransfer();
  void childEnded(const Child& child, qint32 phase, const std::optional<Error>& error);
  void add(const TransferableMediaItem& outcome);
  // Publishes the started count and the outcomes; while the operation runs, or with `evenIfComplete`
  // (the report a cancel owes). `thenSucceed`: phase 8 in the same turn.
  void setOpUserInfo(bool evenIfComplete = false, bool thenSucceed = false);
  void buildProgress();

  const QList<MediaItem> mMediaItems;
  QStringList mRelativeMediaItemPaths;
  mutable std::mutex mStateMutex;
  // Held while the outcomes are published, so a late report never covers the last one.
  std::mutex mPublishMutex;
  QList<Child> mChildren;
  qsizetype mNextChild = 0;
  QList<TransferableMediaItem> mTransferable;
  quint64 mAggregateFilesTransfered = 0;
};

class RemoveMediaFilesOperation : public DeviceFileOperation {
 public:
  RemoveMediaFilesOperation(XMLDevicePtr device, DeviceFileServices services, QList<MediaItem> mediaItems);

  const QList<MediaItem>& mediaItems() const { return mMediaItems; }

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("RemoveMediaFilesOperation"); }

 private:
  const QList<MediaItem> mMediaItems;
};

// The extended information of an item's copy: the track fields the device keeps.
QVariantMap extendedInformationOf(const MediaItem& item);
// The summed progress of children (fractions averaged; rates of the unfinished ones averaged;
// time remaining summed), as a progress record for `token`.
DeviceOpProgress sumOfProgress(const OperationToken& token, const QList<DeviceOpProgress>& children);
