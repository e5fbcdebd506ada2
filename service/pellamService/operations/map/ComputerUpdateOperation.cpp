#include "service/pellamService/operations/map/ComputerUpdateOperation.h"

#include "UtilLib/SafeMethods.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/util/NonVol.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/operations/UniversalMapErrors.h"
#include "service/pellamService/operations/map/MapTokens.h"
#include "service/pellamService/updates/check/CheckUpdatesScheduler.h"
#include "service/pellamService/updates/manifest/DownloadManifest.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

constexpr char kUpdateProcessorErrorDomain[] = "UpdateProcessor";
// The codes of that domain.
enum UpdateProcessorError : qint64 { kUpdateProcessorMapWillNotFitError = 0 };

// One folder name: not empty, no separator, not "." or "..".
bool isFolderName(const QString& name) {
  return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
         name != QLatin1String(".") && name != QLatin1String("..");
}

}  // namespace

ComputerUpdateOperation::ComputerUpdateOperation(std::shared_ptr<const ComputerMapUpdateEx> update,
                                                 std::shared_ptr<XMLDevice> device, CheckUpdatesScheduler* updateRepo,
                                                 std::shared_ptr<UsageTelemetryClient> telemetry,
                                                 std::shared_ptr<FileMoverFactory> movers)
    : AbstractDeviceOperation(device, tokenFor(*update, device ? device->unitID() : 0),
                              DeviceOperationOptions{true, false, std::move(telemetry), {}}),
      mUpdate(std::move(update)),
      mUpdateRepo(updateRepo),
      mMovers(movers ? std::move(movers) : std::make_shared<FileMoverFactory>()) {
  setOperationName(mUpdate->displayName());
}

ComputerUpdateOperation::~ComputerUpdateOperation() {
  if (mDownloader) mDownloader->stop();
}

std::shared_ptr<ComputerUpdateOperation> ComputerUpdateOperation::self() {
  return std::static_pointer_cast<ComputerUpdateOperation>(shared_from_this());
}

OperationToken ComputerUpdateOperation::tokenFor(const ComputerMapUpdate& update, quint32 unitID) {
  return operation_tokens::computerMap(update.updateKey().identifier(), unitID);
}

QString ComputerUpdateOperation::mapsFolder() { return NonVol::legacyAppSupportPath() + QStringLiteral("/Maps"); }

QString ComputerUpdateOperation::downloadFolder() const {
  return NonVol::mapCachePath() + QLatin1Char('/') + mUpdate->updateKey().identifier();
}

// ---- Downloads

void ComputerUpdateOperation::onStart() {
  addBarrier(kBarrierDownloadPending);
  downloadManifestAndFiles();
}

void ComputerUpdateOperation::downloadManifestAndFiles() {
  changePhase(kPhaseDownloading);
  auto me = self();
  platform::dispatchGlobal([me] {
    const ComputerMapUpdateEx& update = *me->mUpdate;
    const QUrl manifestUrl = update.manifestURL().value_or(QUrl());
    const QUrl resolved = update.downloadHost().resolved(manifestUrl);
    if (!isFolderName(update.updateKey().identifier())) {
      me->operationFailed(vastelError(kVastelUnsafePathError,
                                      QStringLiteral("The update key does not name one folder of the map cache")));
      return;
    }
    if (manifestUrl.isEmpty() || !ServerUtil::isHttpsOrLoopback(resolved) ||
        (!update.downloadHost().isEmpty() && !ServerUtil::isHttpsOrLoopback(update.downloadHost()))) {
      DLOG_ERROR("[{}] The manifest address [{}] is not https", me->logPrefix(),
                 resolved.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery));
      me->operationFailed(vastelError(
          kVastelDownloadFailedError,
          QStringLiteral("Update [%1] for device [%2] failed to get download manifest from %3: not a secure address")
              .arg(me->token().identifier())
              .arg(me->unitID())
              .arg(manifestUrl.toString())));
      return;
    }
    const auto manifest = DownloadManifest::withContentsOfUrl(resolved, update.downloadHost());
    if (!manifest) {
      me->operationFailed(
          vastelError(kVastelDownloadFailedError, QStringLiteral("Update [%1] for device [%2] failed to get download "
                                                                 "manifest from %3")
                                                      .arg(me->token().identifier())
                                                      .arg(me->unitID())
                                                      .arg(manifestUrl.toString())));
      return;
    }
    QList<FileInfoPtr> files;
    QSet<QString> seen;
    for (const auto& entry : manifest->files()) {
      if (!ServerUtil::isHttpsOrLoopback(entry->sourceUrl())) {
        me->operationFailed(vastelError(
            kVastelDownloadFailedError,
            QStringLiteral("The map file %1 is not offered over a secure address").arg(entry->relativePath())));
        return;
      }
      // Two entries for one file download it once.
      if (seen.contains(entry->relativePath())) continue;
      seen.insert(entry->relativePath());
      files.append(entry);
    }
    std::lock_guard lock(me->mMutex);
    if (me->isComplete()) return;
    const quint64 totalKB = quint64(std::max<qint64>(0, manifest->totalExpectedKB()));
    me->mCalculator = ProcessorProgressCalculator::createWithUnitID(me->unitID(), totalKB, 0, totalKB, me.get());
    me->progressChanged(*me->mCalculator);
    me->mDownloader = MultithreadedDownloader::create(files, me->downloadFolder(), update.failoverDownloadHosts());
    me->mDownloader->setDelegate(std::weak_ptr<MultithreadedDownloadDelegate>(me));
    me->mDownloader->start();
  });
}

void ComputerUpdateOperation::downloadProgress(quint64 doneKB, quint64 totalKB, double speed) {
  std::lock_guard lock(mMutex);
  if (mCalculator) mCalculator->onDownloadProgress(doneKB, totalKB, speed);
}

void ComputerUpdateOperation::allDownloadsComplete(quint64) {
  {
    std::lock_guard lock(mMutex);
    if (mCalculator) mCalculator->onDownloadEnded();
    if (mDownloader) mDownloader->setDelegate({});
    mDownloader.reset();
  }
  removeBarrier(kBarrierDownloadPending);
}

void ComputerUpdateOperation::fileDownloadFailedWithError(const Error& error) {
  {
    std::lock_guard lock(mMutex);
    mDownloader.reset();
  }
  operationFailed(mapUpdateDownloadError(error));
}

void ComputerUpdateOperation::onCancel() {
  std::lock_guard lock(mMutex);
  if (mDownloader) {
    mDownloader->setDelegate({});
    mDownloader->stop();
    mDownloader.reset();
  }
}

// ---- The install

void ComputerUpdateOperation::onAllowDeviceAccess() {
  auto me = self();
  platform::dispatchGlobal([me] {
    bool complete = false;
    me->waitForBarriers(kBarrierDownloadPending, &complete);
    if (complete || me->isComplete()) return;
    me->installUpdatesToComputer();
  });
}

std::optional<QString> ComputerUpdateOperation::mapBundlePath(Error* error) const {
  const QString images = downloadFolder() + QStringLiteral("/IMG");
  const QFileInfo folder(images);
  if (!folder.isDir()) {
    Error::posix(folder.exists() ? ENOTDIR : ENOENT, images).assignTo(error);
    return std::nullopt;
  }
  // By name, so the choice among several bundles does not depend on the file system.
  const QStringList names = QDir(images).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
  for (const QString& name : names) {
    if (QFileInfo(name).suffix() == QLatin1String("qmap")) return images + QLatin1Char('/') + name;
  }
  Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), kMapUpdateNothingToInstallError,
                         QStringLiteral("The update holds no map bundle to install"))
      .assignTo(error);
  return std::nullopt;
}

void ComputerUpdateOperation::installUpdatesToComputer() {
  changePhase(kPhaseCopying);
  Error error;
  const auto bundle = mapBundlePath(&error);
  if (!bundle) {
    DLOG_ERROR("[{}] No map bundle to install: {}", logPrefix(), error);
    operationFailed(error);
    return;
  }
  const QString destination = mapsFolder() + QLatin1Char('/') + QFileInfo(*bundle).fileName();
  // The installed copy stays until the new one is complete, so its space is not free.
  const quint64 needed = sizeOfItemAtPath(*bundle);
  const quint64 free = freeSpaceOnVolumeContainingPath(destination);
  if (needed > free) {
    operationFailed(
        Error::errorWithDomain(QString::fromLatin1(kUpdateProcessorErrorDomain), kUpdateProcessorMapWillNotFitError,
                               QStringLiteral("Map will not fit on volume containing path: %1").arg(destination)));
    return;
  }
  if (QFileInfo::exists(destination)) DLOG_INFO("Map exists at {}. Reinstalling...", destination);
  // One transfer of the bundle folder: the file mover copies it beside the destination and
  // renames it into place, replacing an installed copy only once the new one is whole.
  const QList<ImmutableTransferObject> transfers{ImmutableTransferObject::withSourcePath(*bundle, destination)};
  {
    std::lock_guard lock(mMutex);
    mCalculator = ProcessorProgressCalculator::createWithUnitID(unitID(), 0, 0, needed / 1024, this);
  }
  auto me = self();
  platform::dispatchMain([me, transfers] {
    std::lock_guard lock(me->mMutex);
    if (me->isComplete()) return;
    me->mFileMover = me->mMovers->createFileMover(transfers, true);
    me->mFileMover->setDelegate(std::weak_ptr<FileMoveDelegate>(me));
    me->mFileMover->start();
  });
}

void ComputerUpdateOperation::fileMoveProgress(double) {
  std::lock_guard lock(mMutex);
  if (mCalculator && mFileMover) mCalculator->onTransferProgress(*mFileMover);
}

void ComputerUpdateOperation::fileMoveComplete() {
  {
    std::lock_guard lock(mMutex);
    if (mCalculator) mCalculator->onTransferEnded();
    mFileMover.reset();
  }
  if (mUpdateRepo) mUpdateRepo->setUpdated(AnyUpdateKey(mUpdate->updateKey()), mUpdate->partNumber(), unitID());
  changePhase(kPhaseSucceeded);
}

void ComputerUpdateOperation::fileMoveFailedWithError(const Error& error) {
  {
    std::lock_guard lock(mMutex);
    if (mCalculator) mCalculator->onTransferEnded();
    mFileMover.reset();
  }
  operationFailed(error);
}
