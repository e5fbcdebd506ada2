#include "service/pellamService/operations/map/UniversalMapInstallToComputerOperation.h"

#include "core/operation/OperationTypes.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/MapDownloadDelegate.h"
#include "service/pellamService/operations/UniversalMapErrors.h"
#include "service/pellamService/operations/map/MapTokens.h"
#include "service/pellamService/updates/manifest/DownloadManifest.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace {

OperationToken tokenFor(const UniversalMapInstallToComputerRequest& request) {
  return operation_tokens::universalMapInstallToComputer(request.unitID());
}

Error downloadError(const QString& message) { return universalMapError(kUniversalMapDownloadError, message); }

}  // namespace

UniversalMapInstallToComputerOperation::UniversalMapInstallToComputerOperation(
    UniversalMapInstallToComputerRequest request, std::shared_ptr<XMLDevice> device, Services services)
    : AbstractDeviceOperation(device, tokenFor(request), DeviceOperationOptions{true, false, services.telemetry, {}}),
      mRequest(std::move(request)),
      mServices(std::move(services)),
      mDownloadQueue(std::make_shared<platform::DispatchQueue>(QStringLiteral("downloadQueue"))) {}

UniversalMapInstallToComputerOperation::~UniversalMapInstallToComputerOperation() {
  if (mDownloadQueue->isCurrent()) platform::dispatchGlobal([queue = std::move(mDownloadQueue)] {});
}

std::shared_ptr<UniversalMapInstallToComputerOperation> UniversalMapInstallToComputerOperation::self() {
  return std::static_pointer_cast<UniversalMapInstallToComputerOperation>(shared_from_this());
}

QString UniversalMapInstallToComputerOperation::mapsFolder() {
  return NonVol::legacyAppSupportPath() + QStringLiteral("/Maps");
}

std::optional<QString> UniversalMapInstallToComputerOperation::getLocalPath(const QString& relativePath, Error* error) {
  const QString inside = relativePath.mid(5);
  const QStringList parts = inside.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  bool safe = !inside.isEmpty() && !inside.startsWith(QLatin1Char('/')) && !inside.contains(QLatin1Char('\\')) &&
              !parts.isEmpty();
  for (const QString& part : parts) {
    if (part == QLatin1String("..") || part == QLatin1String(".")) safe = false;
  }
  // No link on the way: every part that is there already is a plain folder or file.
  QString path = mapsFolder();
  for (const QString& part : parts) {
    if (!safe) break;
    path += QLatin1Char('/') + part;
    const QFileInfo info(path);
    if (info.isSymLink()) safe = false;
  }
  if (!safe) {
    DLOG_ERROR("The map file [{}] would not lie inside the map folder", relativePath);
    if (error) *error = downloadError(QStringLiteral("The map file would not lie inside the map folder"));
    return std::nullopt;
  }
  return QDir::cleanPath(path);
}

void UniversalMapInstallToComputerOperation::onAllowDeviceAccess() {
  auto me = self();
  platform::dispatchGlobal([me] {
    bool complete = false;
    me->waitForDevice(&complete);
    if (complete) return;
    platform::async(me->mDownloadQueue.get(),
                    [me] {
                      const UniversalMap& map = me->mRequest.map();
                      const QUrl manifestUrl(map.computerInstall().manifest().trimmed());
                      const QUrl host(map.downloadHosts().foregroundPrimaryHost().trimmed());
                      if (manifestUrl.isEmpty() || !manifestUrl.isValid()) return std::optional<DownloadManifest>();
                      return DownloadManifest::withContentsOfUrl(manifestUrl, host);
                    })
        .then(me->mDownloadQueue.get(),
              [me](const std::optional<DownloadManifest>& manifest) { return me->downloadMaps(manifest); })
        .catchError(nullptr,
                    [me](const Error& error) {
                      DLOG_ERROR("[{}] The install to the computer failed: {}", me->logPrefix(), error);
                      me->changePhase(kPhaseFailed);
                    })
        .always(nullptr, [me] { me->changePhase(kPhaseSucceeded); });
  });
}

platform::Promise<void> UniversalMapInstallToComputerOperation::downloadMaps(
    const std::optional<DownloadManifest>& manifest) {
  using P = platform::Promise<void>;
  changePhase(kPhaseDownloading);
  if (!manifest || manifest->files().isEmpty()) {
    return P::rejected(universalMapError(kUniversalMapDownloadError, QStringLiteral("No download manifest")));
  }
  mTotalBytes = manifest->totalExpectedKB() * 1000;
  if (!mDownloadStartTime) mDownloadStartTime = QDateTime::currentDateTimeUtc();
  for (const auto& entry : manifest->files()) {
    Error error;
    if (!downloadFile(*entry).wait(&error)) return P::rejected(error);
  }
  return P::resolved();
}

platform::Promise<void> UniversalMapInstallToComputerOperation::downloadFile(const ManifestEntry& entry) {
  using P = platform::Promise<void>;
  if (mIsCancelled) return P::rejected(universalMapError(kUniversalMapCancelled));
  const UniversalDownloadHosts& hosts = mRequest.map().downloadHosts();
  const QUrl host(hosts.foregroundPrimaryHost().trimmed());
  if (!host.isValid() || host.isRelative()) return P::rejected(downloadError(QStringLiteral("No download host")));
  const QUrl url = host.resolved(entry.sourceUrl());
  if (!isAllowedMapDownload(url, hosts)) {
    DLOG_ERROR("[{}] The map file [{}] is not offered from a secure download host of the map", logPrefix(),
               url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
    return P::rejected(downloadError(QStringLiteral("The download address is not one of the map's hosts")));
  }
  Error error;
  const auto destination = getLocalPath(entry.relativePath(), &error);
  if (!destination) return P::rejected(error);

  auto weak = std::weak_ptr(self());
  return MapDownloadDelegate::download(
      url, *destination, {entry.md5().toLower(), std::nullopt},
      [weak](qint64 bytes) {
        if (auto me = weak.lock()) me->updateDownloadProgress(bytes);
      },
      [weak] {
        const auto me = weak.lock();
        return !me || me->mIsCancelled.load();
      },
      mServices.downloads);
}

void UniversalMapInstallToComputerOperation::updateDownloadProgress(qint64 bytes) {
  const qint64 done = mDownloadedBytes += bytes;
  const qint64 total = mTotalBytes;
  MutableDeviceOpProgress progress(token());
  progress.setTimeRemaining(-1);  // unknown until there is a total and a rate
  if (total > 0) {
    const double fraction = double(done) / double(total);
    progress.setPercentComplete(fraction);
    if (fraction < 1) {
      const double elapsed =
          mDownloadStartTime
              ? std::max(0.001, std::abs(double(mDownloadStartTime->msecsTo(QDateTime::currentDateTimeUtc()))) / 1000)
              : 1.0;
      const double rate = double(done) / elapsed;
      progress.setCurrentTransferRate(rate);
      if (rate > 0) progress.setTimeRemaining(double(total - done) / rate);
    } else {
      progress.setCurrentTransferRate(0);
      progress.setTimeRemaining(0);
    }
  }
  setProgress(progress);
}
