#pragma once
// What a regional-section install does to the removable volume it writes: the volume's free and
// total bytes and whether it can be written, the files on it that the install replaces (each
// with its ".chk" sibling, deleted before the copy), the bytes they hold, the bytes the unit
// frees inside itself and the unit paths its update script deletes.
//
// A file the install replaces is named by the unit's update files or by the offer; either way
// it is only ever taken from inside the volume root: a path that leads out of it is logged and
// left alone.

#include "platform/Error.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

class XMLDevice;

// One file of a regional-section offer: where it downloads to and where it goes on the volume.
struct BrindleMapFile {
  QString partNumber;
  QUrl sourceUrl;
  // Below the operation's download folder: "<part number>/<file name>".
  QString relativePath;
  QString md5;
  quint64 fileSize = 0;
  // Relative to the volume root.
  QString destination;
  // Part number -> bytes of the installed parts the file replaces.
  QMap<QString, quint64> partNumbersToReplace;
};

struct BrindleProjection {
  bool isTransportLocked = false;
  quint64 transportVolumeFreeSpace = 0;
  quint64 transportVolumeCapacity = 0;
  QStringList removableFilesOnTransportVolume;  // absolute paths
  quint64 sizeOfRemovableFilesOnTransportVolume = 0;
  quint64 sizeOfRemovableFilesOnDeviceVolume = 0;
  QStringList scriptDeleteFiles;  // unit-relative paths
};

// The file system's figures of a volume; tests put their own in place.
class BrindleVolumes {
 public:
  struct Space {
    quint64 freeBytes = 0;
    quint64 totalBytes = 0;
    // Mounted read-only, or not writable by this program.
    bool locked = false;
  };
  virtual ~BrindleVolumes() = default;
  // statvfs of the root; nothing with the system's error.
  virtual std::optional<Space> space(const QString& root, Error* error) const;
};

class BrindleProjector {
 public:
  explicit BrindleProjector(std::shared_ptr<const BrindleVolumes> volumes = nullptr);

  // Nothing, with the file system's error, when the volume's figures or a replaced file's size
  // cannot be read.
  std::optional<BrindleProjection> project(const QList<BrindleMapFile>& files, const QStringList& partNumbersToRemove,
                                           const XMLDevice& device, const QString& volumeRoot,
                                           Error* error = nullptr) const;
  // The unit's path of the part (its first update file with a path), "\" as "/"; empty for none.
  static QString relativePathForPart(const QString& partNumber, const XMLDevice& device);
  static QString standardize(const QString& path);

 private:
  std::shared_ptr<const BrindleVolumes> mVolumes;
};
