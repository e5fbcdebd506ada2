#include "core/operation/media/MediaHelper.h"

#include "UtilLib/StringAdditions.h"
#include "platform/Log.h"

#include <QUrl>

namespace {

QString folderName(const QString& text) {
  const QString safe = sanitizedFilePathString(text);
  return safe.isEmpty() ? sanitizedFilePathString(MediaItem::unknownText()) : safe;
}

}  // namespace

std::optional<QString> MediaHelper::constructDestinationPathFromMediaItem(const MediaItem& item,
                                                                          const QString& podcastsPath,
                                                                          const QString& audiobooksPath,
                                                                          const QString& tracksPath) {
  const QString decoded = QUrl::fromPercentEncoding(item.filePath().toUtf8());
  const QString fileName = decoded.section(QLatin1Char('/'), -1);
  if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")) {
    DLOG_WARN("MediaHelper - No usable file name in {}", item.filePath());
    return std::nullopt;
  }
  if (item.categoryType() == MediaItem::kCategoryPodcast && !podcastsPath.isEmpty())
    return stringByAppendingPath(podcastsPath, fileName);
  if (item.categoryType() == MediaItem::kCategoryAudiobook && !audiobooksPath.isEmpty())
    return stringByAppendingPath(audiobooksPath, fileName);
  QString folder = stringByAppendingPath(tracksPath, folderName(item.artist()));
  folder = stringByAppendingPath(folder, folderName(item.album()));
  return stringByAppendingPath(folder, fileName);
}
