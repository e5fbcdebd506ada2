#pragma once
// Puts playlists of the computer's music library on a music-capable device and takes them off.
// A playlist on the device is a text file in its playlists folder: the device paths of its songs,
// one a line, joined by CR LF (no line break after the last, UTF-8 without a byte-order mark).
//
// WriteMediaPlaylistsOperation copies each playlist's songs with a child WriteMediaFilesOperation
// (songs already on the device are not copied again) and then writes its file, named by its
// title made safe for a file name, with the extension "m3u8"; one playlist after another, in the
// request's order, each on its own even when titles are equal. A song that cannot be copied does
// not stop it (its outcome is in "progress_transferable_media_items"); a playlist file that
// cannot be written fails it with the device's error. Phases 0, 1, then 8, 9 or 10.
//
// RemoveMediaPlaylistsOperation deletes the playlist files of the given playlists (named as the
// write names them, inside the playlists folder); their songs stay. A failed deletion stops it
// with "VastelErrorDomain" 700; a device not mounted when it starts fails it with 206.

#include "core/Media/MediaItem.h"
#include "service/pellamService/operations/mediatransfer/WriteMediaFilesOperation.h"

class WriteMediaPlaylistsOperation : public DeviceFileOperation, public DeviceOpDelegate {
 public:
  WriteMediaPlaylistsOperation(XMLDevicePtr device, DeviceFileServices services, QList<PlaylistMediaItem> playlists);

  const QList<PlaylistMediaItem>& playlists() const { return mPlaylists; }
  QList<TransferableMediaItem> transferableMediaItems() const;
  quint64 aggregateFilesTransfered() const;

  // The bytes of a playlist file with these lines.
  static QByteArray generatePlaylistFile(const QStringList& paths);
  // The device path of a playlist's file: the playlists folder and the safe title with ".m3u8";
  // none when the title leaves no usable name.
  static std::optional<QString> playlistFilePath(const QString& playlistsFolder, const QString& title);

  void operationStatusChanged(const DeviceOpProgress&) override {}
  void operationProgressChanged(const DeviceOpProgress& progress) override;

 protected:
  void work(const XMLDevicePtr& device) override;
  void onCancel() override;
  QString operationClassName() const override { return QStringLiteral("WriteMediaPlaylistsOperation"); }

 private:
  struct Child {
    QString title;
    std::shared_ptr<WriteMediaFilesOperation> operation;
    quint64 started = 0;
  };
  // Starts the next child; false when none is left (a complete operation starts none).
  bool startNextTransfer();
  void childEnded(qsizetype index, qint32 phase);
  void merge(const WriteMediaFilesOperation& child);
  // As WriteMediaFilesOperation publishes its own.
  void setOpUserInfo(bool evenIfComplete = false, bool thenSucceed = false);

  const QList<PlaylistMediaItem> mPlaylists;
  QString mPlaylistsPath;
  mutable std::mutex mStateMutex;
  std::mutex mPublishMutex;
  QList<Child> mChildren;
  qsizetype mNextChild = 0;
  QList<TransferableMediaItem> mTransferable;
  QSet<const WriteMediaFilesOperation*> mMerged;
};

class RemoveMediaPlaylistsOperation : public DeviceFileOperation {
 public:
  RemoveMediaPlaylistsOperation(XMLDevicePtr device, DeviceFileServices services, QList<PlaylistMediaItem> playlists);

  const QList<PlaylistMediaItem>& playlists() const { return mPlaylists; }

 protected:
  void work(const XMLDevicePtr& device) override;
  QString operationClassName() const override { return QStringLiteral("RemoveMediaPlaylistsOperation"); }

 private:
  const QList<PlaylistMediaItem> mPlaylists;
};
