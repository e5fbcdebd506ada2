#include "service/pellamService/operations/marine/ChartProjection.h"

#include "platform/EntryNames.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr quint64 kLargestChartCard = 34703335424ull;  // 32.32 × 2^30 bytes

Error volumeError(VastelErrorCode code, std::optional<quint64> size = std::nullopt) {
  QVariantMap info;
  if (size) info.insert(QStringLiteral("MarineUpdateSize"), QVariant::fromValue(*size));
  return Error(QString::fromLatin1(kVastelErrorDomain), code, info);
}

quint64 minus(quint64 a, quint64 b) { return a > b ? a - b : 0; }

// A part number names a file: letters, digits, "-" and "_" only.
bool isSafePartNumber(const QString& partNumber) {
  static const QRegularExpression kPart(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  return kPart.match(partNumber).hasMatch();
}

Error unsafe(const QString& what) {
  DLOG_ERROR("ChartProjection: refused {}: it would lead out of its folder", what);
  return vastelError(kVastelUnsafePathError, QStringLiteral("A chart part would lead out of its folder"));
}

}  // namespace

bool ChartVolumeChecks::isWritable(const QString& path) const {
  return ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

std::optional<ChartVolumeChecks::Figures> ChartVolumeChecks::volumeFigures(const QString& path) const {
  struct statvfs figures {};
  if (::statvfs(QFile::encodeName(path).constData(), &figures) != 0) return std::nullopt;
  return Figures{quint64(figures.f_bavail) * figures.f_frsize, quint64(figures.f_blocks) * figures.f_frsize};
}

std::optional<quint64> ChartVolumeChecks::fileSize(const QString& path) const {
  const QFileInfo file(path);
  if (!file.isFile()) return std::nullopt;
  return quint64(file.size());
}

ChartProjector::ChartProjector(std::shared_ptr<const ChartVolumeChecks> checks, ManifestReader reader)
    : mChecks(checks ? std::move(checks) : std::make_shared<ChartVolumeChecks>()),
      mReader(reader ? std::move(reader) : [](const QUrl& url, const QUrl& host) {
        return DownloadManifest::withContentsOfUrl(url, host);
      }) {}

std::optional<ChartProjection> ChartProjector::createWithChartImages(const QList<ChartImage>& chartImages,
                                                                     const QString& volumePath,
                                                                     const QString& cachePath, bool allowSupMapOverride,
                                                                     Error* error) const {
  auto fail = [error](const Error& e) -> std::optional<ChartProjection> {
    e.assignTo(error);
    return std::nullopt;
  };
  if (volumePath.isEmpty() || cachePath.isEmpty()) return fail(volumeError(kVastelMissingValueError));
  if (!mChecks->isWritable(volumePath)) return fail(volumeError(kVastelChartVolumeNotWritableError));
  const auto volume = mChecks->volumeFigures(volumePath);
  if (!volume) return fail(volumeError(kVastelChartVolumeUnreadableError));
  if (volume->totalBytes > kLargestChartCard) return fail(volumeError(kVastelChartVolumeTooLargeError));

  ChartProjection projection;
  const QString folder = volumePath + QStringLiteral("/Dodoze/");
  QSet<QString> planned;
  for (qsizetype i = 0; i < chartImages.size(); ++i) {
    const ChartImage& image = chartImages[i];
    for (const ChartAddition& addition : image.additions()) {
      if (planned.contains(addition.partNumber())) continue;
      if (!isSafePartNumber(addition.partNumber())) return fail(unsafe(QStringLiteral("a part number")));
      planned.insert(addition.partNumber());
      const QString path = folder + addition.partNumber() + QStringLiteral(".img");
      projection.partNumberToFilePath.insert(addition.partNumber(), path);
      if (!calculateSize(path, cachePath, addition.partNumber(),
                         addition.contentDeliverable().value_or(ContentDeliverable()), image.downloadHosts(),
                         projection))
        return fail(unsafe(QStringLiteral("a download path")));
    }
    if (planned.contains(image.partNumber())) continue;
    if (!isSafePartNumber(image.partNumber())) return fail(unsafe(QStringLiteral("a part number")));
    planned.insert(image.partNumber());
    const bool supplementary = !image.accountSupportsNMaps() && i == 0;
    const QString path = folder + (supplementary ? QStringLiteral("qmapsupp.img") : image.partNumber() + ".img");
    projection.partNumberToFilePath.insert(image.partNumber(), path);
    if (supplementary && !allowSupMapOverride && QFileInfo::exists(path))
      return fail(volumeError(kVastelChartSupplementaryMapError));
    if (!calculateSize(path, cachePath, image.partNumber(), image.contentDeliverable(), image.downloadHosts(),
                       projection))
      return fail(unsafe(QStringLiteral("a download path")));
  }
  // The computer's room is read where the downloads go.
  const auto computer =
      mChecks->volumeFigures(QDir(cachePath).exists() ? cachePath : QFileInfo(cachePath).absolutePath());
  if (!computer) return fail(volumeError(kVastelChartVolumeUnreadableError));
  if (computer->freeBytes < projection.sizeOnComputer)
    return fail(volumeError(kVastelChartComputerSpaceError, projection.sizeOnComputer));
  if (projection.sizeOnSDCard > volume->freeBytes + projection.filesToRemoveSize)
    return fail(volumeError(kVastelChartVolumeSpaceError, projection.sizeOnSDCard));
  return projection;
}

bool ChartProjector::calculateSize(const QString& targetPath, const QString& cachePath, const QString& partNumber,
                                   const ContentDeliverable& deliverable, const DownloadHostsPtr& hosts,
                                   ChartProjection& projection) const {
  if (const auto existing = mChecks->fileSize(targetPath)) projection.filesToRemoveSize += *existing;
  const QUrl host = hosts && hosts->foregroundPrimaryHost() ? *hosts->foregroundPrimaryHost() : QUrl();
  if (deliverable.downloadManifestURL()) {
    if (auto manifest = mReader(*deliverable.downloadManifestURL(), host)) {
      const quint64 expected = quint64(std::max<qint64>(0, manifest->totalExpectedKB())) * 1024;
      quint64 cached = 0;
      for (const auto& file : manifest->files())
        cached += mChecks->fileSize(cachePath + QLatin1Char('/') + file->relativePath()).value_or(0);
      projection.sizeOnComputer += minus(expected, cached);
      projection.sizeOnSDCard += deliverable.sizeInBytes() ? deliverable.sizeInBytes() : expected;
      projection.partNumberToManifest.insert(partNumber, *manifest);
      return true;
    }
  }
  auto info = std::make_shared<MutableFileInfo>();
  QString relative = deliverable.downloadURL() ? deliverable.downloadURL()->path() : QString();
  while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
  if (!platform::isSafeEntryName(relative)) return false;
  info->setFileSizeKB(MutableFileInfo::kilobytesFromBytes(deliverable.sizeInBytes()));
  info->setMd5(deliverable.MD5());
  info->setRelativePath(relative);
  info->setSourceUrl(host.resolved(QUrl(relative)));
  projection.partNumberToFileInfo.insert(partNumber, info);
  const auto cached = mChecks->fileSize(cachePath + QLatin1Char('/') + relative);
  projection.sizeOnComputer +=
      cached && deliverable.sizeInBytes() ? minus(deliverable.sizeInBytes(), *cached) : deliverable.sizeInBytes();
  projection.sizeOnSDCard += deliverable.sizeInBytes();
  return true;
}
