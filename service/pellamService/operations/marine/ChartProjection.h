#pragma once
// The plan of a chart install onto a removable volume: for every chart part whether it is built
// into a map image from a download manifest's files or copied as one ready file, where it lands
// ("Dodoze/<part number>.img" on the volume, or "Dodoze/qmapsupp.img" for the first image of an
// account without several map images), and the bytes to download, to write and to replace. The
// volume is refused with VastelErrorDomain 601 to 607 (missing paths, not writable, unreadable
// figures, larger than a chart card, too little room on the computer or the volume, a
// supplementary map image that may not be replaced); part numbers that are no plain names and
// download paths that would leave the charts cache are refused (305). Sums never go below 0.

#include "core/updates/marine/ChartRecords.h"
#include "platform/Error.h"
#include "service/pellamService/operations/MutableFileInfo.h"
#include "service/pellamService/updates/manifest/DownloadManifest.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>

// The file-system questions of the plan (access(2), statvfs(2), stat(2)); tests answer them for
// a folder.
class ChartVolumeChecks {
 public:
  struct Figures {
    quint64 freeBytes = 0;
    quint64 totalBytes = 0;
  };
  virtual ~ChartVolumeChecks() = default;
  virtual bool isWritable(const QString& path) const;
  virtual std::optional<Figures> volumeFigures(const QString& path) const;
  // The size of the regular file at the path; none when there is none.
  virtual std::optional<quint64> fileSize(const QString& path) const;
};

struct ChartProjection {
  QHash<QString, DownloadManifest> partNumberToManifest;
  QHash<QString, std::shared_ptr<MutableFileInfo>> partNumberToFileInfo;
  QHash<QString, QString> partNumberToFilePath;
  quint64 sizeOnComputer = 0;
  quint64 sizeOnSDCard = 0;
  quint64 filesToRemoveSize = 0;
};

class ChartProjector {
 public:
  using ManifestReader = std::function<std::optional<DownloadManifest>(const QUrl& manifest, const QUrl& host)>;

  // `checks` null: the file system's answers; `reader` unset: DownloadManifest::withContentsOfUrl.
  explicit ChartProjector(std::shared_ptr<const ChartVolumeChecks> checks = nullptr, ManifestReader reader = {});
  virtual ~ChartProjector() = default;

  // The plan, or none with the error. Blocks while download manifests are fetched.
  virtual std::optional<ChartProjection> createWithChartImages(const QList<ChartImage>& chartImages,
                                                               const QString& volumePath, const QString& cachePath,
                                                               bool allowSupMapOverride, Error* error) const;

 private:
  // False when the part's download path would leave the charts cache.
  bool calculateSize(const QString& targetPath, const QString& cachePath, const QString& partNumber,
                     const ContentDeliverable& deliverable, const DownloadHostsPtr& hosts,
                     ChartProjection& projection) const;

  std::shared_ptr<const ChartVolumeChecks> mChecks;
  ManifestReader mReader;
};
