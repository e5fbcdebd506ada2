#include "client/UI/Wessel/SoundPreview.h"

#include "client/UI/Shared/StoreItemViewController.h"
#include "client/Util/SoundPlayer.h"
#include "core/Shared/Query/CompletionHandlers.h"
#include "core/Shared/Query/URLRequest.h"
#include "platform/Log.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

SoundPreview::~SoundPreview() {
  if (mDownload) mDownload->cancel();
}

QString SoundPreview::previewPathForAddress(const QString& address) {
  const QUrl url(address);
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) return {};
  return StoreItemViewController::previewPathForUrl(url);
}

void SoundPreview::playSoundWithPath(const QString& path) {
  SoundPlayer& player = SoundPlayer::shared();
  if (player.isPlaying()) player.stop();
  player.play(path);
}

void SoundPreview::play(const SoundItem& item) {
  if (item.filePath().isEmpty()) {
    DLOG_ERROR("Error playing sound file. Empty file path");
    return;
  }
  if (item.isCustom()) return playSoundWithPath(item.filePath());
  const QString preview = previewPathForAddress(item.filePath());
  if (preview.isEmpty()) {
    DLOG_ERROR("Error playing sound file: not a web address: {}", item.filePath());
    return;
  }
  if (QFileInfo(preview).isFile()) return playSoundWithPath(preview);
  if (mDownload) mDownload->cancel();
  QPointer<SoundPreview> self(this);
  mDownload = URLDownload::downloadWithRequest(
      URLRequest(QUrl(item.filePath()), URLRequest::CachePolicy::ReturnCacheDataElseLoad, 60.0), preview, true,
      [self](URLDownload& download, const std::optional<Error>& error) {
        if (error) {
          DLOG_ERROR("Error playing sound file: {}", error->localizedDescription());
          return;
        }
        if (self) playSoundWithPath(download.destination());
      });
}
