#pragma once
// Where a media file goes on a device: podcasts and audiobooks into their folders when the
// device has them, everything else into the tracks folder under artist and album.

#include "core/Media/MediaItem.h"

#include <QString>
#include <optional>

class MediaHelper {
 public:
  // The path on the device for the item's file; each folder may be empty. The file name is the
  // last component of the item's path after percent escapes are decoded; none when that name is
  // empty, "." or "..". An artist or album that leaves nothing once made safe for a folder
  // name becomes the "Unknown" text.
  static std::optional<QString> constructDestinationPathFromMediaItem(const MediaItem& item,
                                                                      const QString& podcastsPath,
                                                                      const QString& audiobooksPath,
                                                                      const QString& tracksPath);
};
