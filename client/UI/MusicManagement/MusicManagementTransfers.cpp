#include "client/UI/MusicManagement/DeviceMusicStorageViewController.h"
#include "client/UI/MusicManagement/DuplicatePlaylistTransferViewController.h"
#include "client/UI/MusicManagement/FailedMediaTransfersWindowController.h"
#include "client/UI/MusicManagement/Library/DeviceMediaManager.h"
#include "client/UI/MusicManagement/MusicManagementViewController.h"
#include "client/UI/MusicManagement/PlaylistModel.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/HelpWindowController.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/UsageTelemetry.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QPushButton>

namespace {

constexpr int kTelemetrySendMusic = 7;
constexpr int kHelpMusicTopic = 9;
constexpr int kDuplicateReadMore = 3;

}  // namespace

// The transfer flow

QList<MediaModelPtr> MusicManagementViewController::tickedRows() const {
  QList<MediaModelPtr> ticked;
  for (const auto& item : mMediaContentTableViewItems)
    if (item && item->selectedState() != kSelectedStateOff) ticked << item;
  return ticked;
}

QList<SongModelPtr> MusicManagementViewController::getChildren(const QList<MediaModelPtr>& models,
                                                               MediaModelSelectionOption option) {
  QList<SongModelPtr> songs;
  for (const auto& model : models) {
    if (const auto* group = dynamic_cast<const MediaModelGroup*>(model.get())) {
      songs << getAllNonDRMChildren(*group, option);
    } else if (model && model->mediaType() == kMediaCategorySongs) {
      const auto song = std::dynamic_pointer_cast<SongModel>(model);
      if (song && !song->isDRMProtected) songs << song;
    }
  }
  return songs;
}

QList<MediaItem> MusicManagementViewController::getMediaItemsFromSelectedLocalItems(
    const QList<MediaModelPtr>& models) const {
  QList<MediaItem> items;
  for (const auto& song : getChildren(models, MediaModelSelectionOption::selected))
    if (!song->isDRMProtected) items << getMediaItemFromModel(*song);
  return items;
}

MediaItem MusicManagementViewController::getMediaItemFromModel(const SongModel& song) const {
  QString path;
  if (song.iTunesMediaItem && !song.iTunesMediaItem->location.isEmpty() &&
      QFileInfo::exists(song.iTunesMediaItem->location))
    path = song.iTunesMediaItem->location;
  else if (song.mediaItem) path = song.mediaItem->filePath();
  quint64 category = kMediaCategorySongs;
  if (mSelectedItemType == kMediaCategoryPlaylists || mSelectedItemType == kMediaCategoryPodcasts ||
      mSelectedItemType == kMediaCategoryAudiobooks)
    category = mSelectedItemType;
  quint64 size = song.iTunesMediaItem ? song.iTunesMediaItem->fileSize : 0;
  if (size == 0 && song.mediaItem) size = song.mediaItem->fileSize();
  return MediaItem(song.name, song.artist, song.album, song.genre, song.duration, song.trackNumber, path, category,
                   song.dateModified.value_or(QDateTime()), size);
}

QList<PlaylistMediaItem> MusicManagementViewController::getPlaylistsFromSelection(const QList<MediaModelPtr>& models) {
  QList<PlaylistMediaItem> playlists;
  for (const auto& model : models) {
    const auto* playlist = dynamic_cast<const PlaylistModel*>(model.get());
    if (!playlist || playlist->selectedState() == kSelectedStateOff) continue;
    QList<MediaItem> items;
    for (const auto& song : playlist->tracks) {
      if (!song || song->isDRMProtected) continue;
      MediaItem item(song->name, song->artist, song->album, song->genre, song->duration, song->trackNumber,
                     song->iTunesMediaItem ? song->iTunesMediaItem->location : QString(), kMediaCategorySongs,
                     song->dateModified.value_or(QDateTime()),
                     song->iTunesMediaItem ? song->iTunesMediaItem->fileSize : 0);
      item.setIsOnDevice(song->isOnDevice());
      items << item;
    }
    playlists << PlaylistMediaItem(playlist->name, items);
  }
  return playlists;
}

QStringList MusicManagementViewController::duplicatePlaylistEntries(const QList<PlaylistMediaItem>& playlists) {
  QStringList order;
  QHash<QString, qsizetype> counts;
  for (const auto& playlist : playlists) {
    if (!counts.contains(playlist.playlistTitle())) order << playlist.playlistTitle();
    ++counts[playlist.playlistTitle()];
  }
  QStringList entries;
  for (const QString& title : order) {
    const qsizetype count = counts.value(title);
    if (count < 2) continue;
    DLOG_INFO("Trying to transfer duplicate playlists. Name: {}, Selected: {}", title.toStdString(), count);
    entries << QStringLiteral("%1 (%2)").arg(
        title, fillPlaceholders(text("DuplicateCountSelected"), {QString::number(count)}));
  }
  return entries;
}

void MusicManagementViewController::deviceInteractionButtonClicked() {
  if (mRemovalQuestion.isOpen()) return;
  const auto transfer = [this] {
    mTransferStartTime = UIConstants::now();
    const quint32 unit = mDevice ? mDevice->unitID() : 0;
    ConnectDeviceWindowController::showModalForDevice(unit, mClient, this, [this, unit](int answer) {
      if (answer == ConnectDeviceWindowController::kConnected) transferTicked(unit);
    });
  };
  // Songs deleted from the device are gone from it: the user says so first.
  if (!mIsLocalMediaTableSelected) {
    mRemovalQuestion = confirmRemoval(transfer);
    return;
  }
  transfer();
}

void MusicManagementViewController::transferTicked(quint32 unit) {
  // The banners of the page's last transfer (its unreadable songs, its removal) are about that
  // transfer: a new one starts without them.
  if (mNotificationCenter) {
    mNotificationCenter->dismissNotificationOfType(kUnreadableBannerType, unit);
    mNotificationCenter->dismissNotificationOfType(kRemovedBannerType, unit);
  }
  showLoadingView();
  mDeviceInteractionButton->setEnabled(false);
  const QList<MediaModelPtr> ticked = tickedRows();
  QPointer<MusicManagementViewController> guard(this);
  const auto afterWrite = [this, guard, ticked](QList<TransferableMediaItem> transferables, bool succeeded,
                                                std::optional<Error>) {
    if (guard) setStateAfterMediaTransfer(ticked, transferables, succeeded, false);
  };
  const auto afterRemove = [this, guard, ticked](bool succeeded, std::optional<Error>) {
    if (!guard) return;
    if (succeeded) announceRemoval();
    setStateAfterMediaTransfer(ticked, std::nullopt, succeeded, true);
  };
  const bool playlists = mSelectedItemType == kMediaCategoryPlaylists;
  if (mIsLocalMediaTableSelected && playlists) {
    const QList<PlaylistMediaItem> records = getPlaylistsFromSelection(ticked);
    const QStringList duplicates = duplicatePlaylistEntries(records);
    if (!duplicates.isEmpty()) {
      auto* window = new ModalWindowController(new DuplicatePlaylistTransferViewController(duplicates), false, this);
      DialogRunner::shared().open(window, this, [this](int answer) {
        hideLoadingView();
        mDeviceInteractionButton->setEnabled(true);
        if (answer == kDuplicateReadMore)
          DialogRunner::shared().open(new HelpWindowController(kHelpMusicTopic, &mClient, this), this);
      });
      return;
    }
    quint64 count = 0;
    for (const auto& record : records) count += quint64(record.mediaItems().size());
    QVariantMap properties = telemetryDevice();
    properties.insert(QStringLiteral("transferCount"), count);
    UsageTelemetry::shared().trackEvent(kTelemetrySendMusic, properties);
    mDeviceMediaManager->writeDevicePlaylists(records, afterWrite);
  } else if (mIsLocalMediaTableSelected) {
    const QList<MediaItem> records = getMediaItemsFromSelectedLocalItems(ticked);
    QVariantMap properties = telemetryDevice();
    properties.insert(QStringLiteral("transferCount"), quint64(records.size()));
    UsageTelemetry::shared().trackEvent(kTelemetrySendMusic, properties);
    mDeviceMediaManager->writeDeviceMedia(records, afterWrite);
  } else if (playlists) {
    mDeviceMediaManager->removeDevicePlaylists(getPlaylistsFromSelection(ticked), afterRemove);
  } else {
    mDeviceMediaManager->removeDeviceMedia(getMediaItemsFromSelectedLocalItems(ticked), afterRemove);
  }
}

Question MusicManagementViewController::confirmRemoval(std::function<void()> confirmed) {
  const QString model = mDevice ? mDevice->model() : QString();
  AlertSpec alert{QStringLiteral("RemoveMusicFromDeviceTitle"),
                  QStringLiteral("RemoveMusicFromDeviceBody"),
                  {QStringLiteral("Cancel"), QStringLiteral("Remove")}};
  alert.informativeText = fillPlaceholders(text("RemoveMusicFromDeviceBody"), {model});
  alert.destroysData = true;
  return DialogRunner::shared().ask(alert, this, [confirmed = std::move(confirmed)](int answer) {
    if (answer == 1) confirmed();
  });
}

void MusicManagementViewController::announceRemoval() {
  if (!mNotificationCenter || !mDevice) return;
  mNotificationCenter->postNotification(PageNotification::notificationForDevice(
      mDevice->unitID(), fillPlaceholders(text("MusicRemovedFromDevice"), {mDevice->model()}), kRemovedBannerType,
      kBannerDisplaySuccess));
}

void MusicManagementViewController::announceUnreadableFiles(const QStringList& files) {
  if (files == mAnnouncedUnreadable) return;
  mAnnouncedUnreadable = files;
  if (files.isEmpty() || !mNotificationCenter || !mDevice) return;
  const QString message = files.size() == 1
                              ? fillPlaceholders(text("MusicFileUnreadable"), {QFileInfo(files.first()).fileName()})
                              : fillPlaceholders(text("MusicFilesUnreadable"), {QString::number(files.size())});
  DLOG_WARN("MusicManagementViewController - {} files of the music library hold no sound that can be read",
            files.size());
  mNotificationCenter->postNotification(PageNotification::notificationForDevice(
      mDevice->unitID(), message, kUnreadableBannerType, kBannerDisplayWarning));
}

void MusicManagementViewController::setStateAfterMediaTransfer(
    const QList<MediaModelPtr>& ticked, const std::optional<QList<TransferableMediaItem>>& transferables,
    bool successful, bool reloadMedia) {
  UIConstants::afterMinimum(this, mTransferStartTime, UIConstants::kMinimumDisplayLong,
                            [this, ticked, transferables, successful, reloadMedia] {
                              transferCompleted(ticked, transferables, successful, reloadMedia);
                            });
}

void MusicManagementViewController::transferCompleted(const QList<MediaModelPtr>& ticked,
                                                      const std::optional<QList<TransferableMediaItem>>& transferables,
                                                      bool successful, bool reloadMedia) {
  if (reloadMedia) loadMedia();
  mMusicStorageVC->updateModels();
  setCheckboxHiddenState();
  bool enable = true;
  // The per-file results count whatever the operation's end: what arrived is on the device,
  // what failed stays ticked and is listed.
  const bool results = transferables && !transferables->isEmpty();
  if (successful || results) {
    const QList<TransferableMediaItem> outcomes = transferables.value_or(QList<TransferableMediaItem>());
    const QSet<MediaItem> failed = media_utilities::getAllFailedMediaItemsFromTransferables(outcomes);
    if (successful) {
      uncheckAllSuccessfulItems(ticked, failed);
    } else {
      // Only the files reported as arrived count as sent; the rest keep their ticks.
      const QSet<MediaItem> arrived = media_utilities::getAllSuccessfulMediaItemsFromTransferables(outcomes);
      for (const auto& row : ticked) {
        bool rowFailed = false;
        for (const auto& song : getChildren({row}, MediaModelSelectionOption::selected)) {
          const MediaItem item = getMediaItemFromModel(*song);
          if (arrived.contains(item)) {
            song->setSelectedState(kSelectedStateOff);
            song->setIsOnDevice(true);
          } else {
            rowFailed = true;
          }
        }
        row->setIsOnDevice(!rowFailed);
        if (row->isOnDevice()) row->setSelectedState(kSelectedStateOff);
        else row->calculateAggregateSelectedState();
      }
    }
    if (!failed.isEmpty())
      DialogRunner::shared().open(
          new FailedMediaTransfersWindowController(outcomes, mDevice ? mDevice->model() : QString(), this), this);
    const qint64 state = mOutlineViewDelegate->aggregateSelectedState();
    setHeaderCheckboxes(state);
    enable = state != kSelectedStateOff;
  }
  // Failed with no file to list (the device or the service went before a file's end came): the
  // page says so; the ticks stay for another try.
  const bool listed = results && !media_utilities::getAllFailedMediaItemsFromTransferables(
                                      transferables.value_or(QList<TransferableMediaItem>()))
                                      .isEmpty();
  if (!successful && !listed && mNotificationCenter && mDevice) {
    DLOG_WARN("MusicManagementViewController - the transfer to {} ended with no file's end", mDevice->unitID());
    mNotificationCenter->postNotification(PageNotification::notificationForDevice(
        mDevice->unitID(), fillPlaceholders(text(reloadMedia ? "MusicNotRemoved" : "MusicNotSent"), {mDevice->model()}),
        kRemovedBannerType, kBannerDisplayError));
  }
  mOutlineViewDelegate->refreshRows();
  setSelectedInformation(enable);
  emit transferFinished();
}

void MusicManagementViewController::uncheckAllSuccessfulItems(const QList<MediaModelPtr>& ticked,
                                                              const QSet<MediaItem>& failedItems) {
  for (const auto& row : ticked) {
    bool rowFailed = false;
    for (const auto& song : getChildren({row}, MediaModelSelectionOption::selected)) {
      const MediaItem item = getMediaItemFromModel(*song);
      song->setSelectedState(kSelectedStateOff);
      song->setIsOnDevice(true);
      if (failedItems.contains(item)) {
        song->setSelectedState(kSelectedStateOn);
        song->setIsOnDevice(false);
        rowFailed = true;
      }
    }
    row->setIsOnDevice(!rowFailed);
    if (row->isOnDevice()) row->setSelectedState(kSelectedStateOff);
    else row->calculateAggregateSelectedState();
  }
}

void MusicManagementViewController::loadAlbumArtInBackground() {
  if (!mDevice) return;
  QList<MediaItem> items;
  for (const auto& song : mDeviceMediaManager->getSongs())
    if (song) items << getMediaItemFromModel(*song);
  if (items.isEmpty()) return;
  LoadDeviceAlbumArtRequest request;
  request.setUnitID(mDevice->unitID());
  request.setMediaItems(items);
  // The service fills the shared album-art cache; nothing is awaited.
  if (IPCServiceProtocol* service = mClient.service()) service->startLoadAlbumArtForDevice(request);
}
