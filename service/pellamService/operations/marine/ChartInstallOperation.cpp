#include "service/pellamService/operations/marine/ChartInstallOperation.h"

#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/VolumeCopies.h"
#include "UtilLib/SafeMethods.h"
#include "core/operation/OperationTypes.h"
#include "core/util/NonVol.h"
#include "map-image-library/mac-wrapper/ImageBuilder.h"
#include "map-image-library/mac-wrapper/ImageManifest.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/marine/MarineTokens.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cstdio>

namespace {

constexpr double kAverageSdTransferRateKB = 10000;
constexpr int kBuildPasses = 3;
constexpr quint64 kBuildHeadroom = 1ull << 30;
constexpr quint64 kDownloadPendingBarrier = 1;

Error buildError(const QString& message, const std::optional<Error>& underlying = std::nullopt) {
  QVariantMap info{{QStringLiteral("NSLocalizedDescription"), message}};
  if (underlying) info.insert(QStringLiteral("NSUnderlyingError"), QVariant::fromValue(*underlying));
  return Error(QString::fromLatin1(kVastelErrorDomain), kVastelMapImageBuildError, info);
}

// True when every file of the description lies inside `folder` (links resolved).
bool filesInside(const ImageManifest& manifest, const QString& folder) {
  const QString root = QFileInfo(folder).canonicalFilePath();
  if (root.isEmpty()) return false;
  for (const QString& file : manifest.files()) {
    const QString real = QFileInfo(file).canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(root + QLatin1Char('/'))) return false;
  }
  return true;
}

}  // namespace

OperationToken ChartInstallOperation::tokenFor(const ChartInstallRequest& request) {
  return operation_tokens::chartInstall(request.account().customerGuid());
}

std::shared_ptr<ChartInstallOperation> ChartInstallOperation::create(const ChartInstallRequest& request,
                                                                     std::weak_ptr<ChartInstallDelegate> delegate,
                                                                     Services services) {
  return std::shared_ptr<ChartInstallOperation>(
      new ChartInstallOperation(request, std::move(delegate), std::move(services)));
}

ChartInstallOperation::ChartInstallOperation(const ChartInstallRequest& request,
                                             std::weak_ptr<ChartInstallDelegate> delegate, Services services)
    : mRequest(request),
      mToken(tokenFor(request)),
      mOperationId(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      mDelegate(std::move(delegate)),
      mServices(std::move(services)),
      mVolume(DetectedVolume::at(request.installPath())),
      mProgress(mToken) {
  if (!mServices.projector) mServices.projector = std::make_shared<ChartProjector>();
  if (!mServices.build) {
    mServices.build = [](const ImageManifest& m, const QString& d, ImageBuilderProgressDelegate* p, Error* e) {
      return ImageBuilder::buildManifest(m, d, p, e);
    };
  }
  if (mServices.cachePath.isEmpty()) mServices.cachePath = NonVol::chartsCachePath();
  if (!mServices.freeSpace) {
    mServices.freeSpace = [](const QString& path) { return freeSpaceOnVolumeContainingPath(path, nullptr); };
  }
  mProgress.setBarriers(kDownloadPendingBarrier);
}

ChartInstallOperation::~ChartInstallOperation() {
  if (mDownloader) mDownloader->stop();
}

DeviceOpProgress ChartInstallOperation::progress() const {
  std::lock_guard lock(mLock);
  return mProgress;
}

QString ChartInstallOperation::workPath(const QString& finalPath) {
  const QFileInfo file(finalPath);
  return file.path() + QLatin1Char('/') + file.completeBaseName() + QStringLiteral(".tmp");
}

void ChartInstallOperation::start() {
  auto self = shared_from_this();
  platform::dispatchGlobal([self] { self->plan(); });
}

void ChartInstallOperation::plan() {
  if (mCancelled) return;
  changePhase(1);
  DLOG_INFO("Starting chart installation for [{}]", mRequest.chart().sellableChartRegionId());
  Error error;
  mProjection = mServices.projector->createWithChartImages(
      mRequest.chartImages(), mRequest.installPath(), mServices.cachePath, mRequest.allowSupMapOverwrite(), &error);
  if (!mProjection) {
    fail(error);
    return;
  }
  changePhase(4);
  QList<FileInfoPtr> files;
  for (const DownloadManifest& manifest : mProjection->partNumberToManifest)
    for (const auto& file : manifest.files()) files.append(file);
  for (const auto& info : mProjection->partNumberToFileInfo) files.append(info);
  mCalculator = ProcessorProgressCalculator::createWithSizes(
      mProjection->sizeOnComputer / 1024, 0, mProjection->sizeOnSDCard / 1024, kAverageSdTransferRateKB, this);
  QList<QUrl> failover;
  for (const ChartImage& image : mRequest.chartImages())
    if (image.downloadHosts())
      for (const QUrl& host : image.downloadHosts()->failoverHosts())
        if (!failover.contains(host)) failover.append(host);
  std::lock_guard lock(mLock);
  if (mCancelled) return;
  mDownloader = MultithreadedDownloader::create(files, mServices.cachePath, failover, mServices.downloads);
  mDownloader->setDelegate(weak_from_this());
  mDownloader->start();
}

void ChartInstallOperation::cancel() {
  std::lock_guard lock(mLock);
  if (mCancelled.exchange(true)) return;
  if (mDownloader) mDownloader->stop();
  mDownloader.reset();
  mProgress.setBarriers(0);
  changePhase(10);
}

// ---- Downloads

void ChartInstallOperation::downloadProgress(quint64 doneKB, quint64 totalKB, double speed) {
  if (mCalculator) mCalculator->onDownloadProgress(doneKB, totalKB, speed);
}

void ChartInstallOperation::allDownloadsComplete(quint64) {
  {
    std::lock_guard lock(mLock);
    if (mCancelled) return;
    mDownloader.reset();
    mProgress.setBarriers(0);
  }
  if (mCalculator) mCalculator->onDownloadEnded();
  auto self = shared_from_this();
  platform::dispatchGlobal([self] { self->installChart(); });
}

void ChartInstallOperation::fileDownloadFailedWithError(const Error& error) { fail(error); }

// ---- Builds and copies

void ChartInstallOperation::installChart() {
  if (mCancelled) return;
  changePhase(6);
  QList<ChartImage> builds;
  for (const ChartImage& image : mRequest.chartImages())
    if (mProjection->partNumberToManifest.contains(image.partNumber())) builds.append(image);
  mBuildCount = int(builds.size());
  for (mBuildIndex = 0; mBuildIndex < mBuildCount; ++mBuildIndex) {
    if (mCancelled) return;
    Error error;
    if (!buildChart(builds.at(mBuildIndex), &error)) {
      fail(error);
      return;
    }
  }
  // The ready files, copied from the cache onto the volume under their work names through its
  // root (the cache keeps them for later installs).
  for (auto it = mProjection->partNumberToFileInfo.cbegin(); it != mProjection->partNumberToFileInfo.cend(); ++it) {
    if (mCancelled) return;
    Error error;
    if (!copyOntoVolume(mServices.cachePath + QLatin1Char('/') + it.value()->relativePath(),
                        workPath(mProjection->partNumberToFilePath.value(it.key())), &error)) {
      if (mCancelled) return;
      fileMoveFailedWithError(error);
      return;
    }
  }
  if (mCancelled) return;
  fileMoveComplete();
}

std::optional<QString> ChartInstallOperation::onVolume(const QString& path, Error* error) const {
  const QString relative = QDir(mVolume.path).relativeFilePath(path);
  if (relative.isEmpty() || relative == QLatin1String("..") || relative.startsWith(QLatin1String("../")) ||
      QDir::isAbsolutePath(relative)) {
    Error::posix(EXDEV, path).assignTo(error);
    return std::nullopt;
  }
  return relative;
}

std::optional<VolumeRoot> ChartInstallOperation::volumeRoot(Error* error) const {
  Error failure;
  auto root = mVolume.open(&failure);
  if (!root) {
    DeviceAgentUtils::translateError(&failure);
    failure.assignTo(error);
  }
  return root;
}

bool ChartInstallOperation::copyOntoVolume(const QString& source, const QString& target, Error* error) {
  const auto relative = onVolume(target, error);
  const auto root = relative ? volumeRoot(error) : std::nullopt;
  if (!root) return false;
  Error failure;
  if (copyComputerFileOnto(*root, source, *relative, &failure, [this] { return mCancelled.load(); })) return true;
  DLOG_ERROR("ChartInstallOperation: {} could not be copied onto the volume: {}", source,
             failure.localizedDescription());
  DeviceAgentUtils::translateError(&failure);
  FileMover::mapDiskFullError(failure).assignTo(error);
  return false;
}

bool ChartInstallOperation::buildChart(const ChartImage& image, Error* error) {
  const QString folder = mServices.cachePath + QStringLiteral("/IMG/") + image.partNumber();
  const QString descriptionPath = folder + QStringLiteral("/manifest.xml");
  const auto manifest = ImageManifest::withContentsOfFile(descriptionPath);
  if (!manifest || !filesInside(*manifest, folder)) {
    buildError(QStringLiteral("[ChartInstallOperation] Failed to load image manifest from %1").arg(descriptionPath))
        .assignTo(error);
    return false;
  }
  const QString finalPath = mProjection->partNumberToFilePath.value(image.partNumber());
  const QString localWork = folder + QLatin1Char('/') + image.partNumber() + QStringLiteral(".tmp");
  const QString volumeWork = workPath(finalPath);
  // Everything on the volume is reached from its root: the folder is made there, and a build
  // that goes onto the volume itself writes into that folder held open.
  const auto relative = onVolume(volumeWork, error);
  const auto root = relative ? volumeRoot(error) : std::nullopt;
  if (!root) return false;
  const QString folderOnVolume =
      QFileInfo(*relative).path() == QLatin1String(".") ? QString() : QFileInfo(*relative).path();
  Error held;
  const auto target = HeldVolumeFolder::hold(*root, folderOnVolume, &held);
  if (!target) {
    DeviceAgentUtils::translateError(&held);
    held.assignTo(error);
    return false;
  }
  std::optional<Error> last;
  for (int pass = 1; pass <= kBuildPasses; ++pass) {
    if (Error removal; !root->removeFile(*relative, &removal)) {
      DLOG_INFO("Pre-build map image pass {} of {} failed: {}", pass, kBuildPasses, removal.localizedDescription());
      last = buildError(QStringLiteral("The map image could not be built"), removal);
      continue;
    }
    safelyRemoveItemAtPath(localWork);
    const quint64 free = mServices.freeSpace(folder);
    const bool local = free > mProjection->sizeOnComputer + mProjection->sizeOnSDCard + kBuildHeadroom;
    Error built;
    if (!mServices.build(*manifest, local ? localWork : target->pathOf(QFileInfo(*relative).fileName()), this,
                         &built)) {
      DLOG_INFO("Build map image pass {} of {} failed: {}", pass, kBuildPasses, built.localizedDescription());
      last = buildError(QStringLiteral("The map image could not be built"), built);
      continue;
    }
    // Built on the computer: copied onto the volume whole (a rename cannot cross file systems),
    // then the computer's copy goes.
    if (local) {
      Error copied;
      const bool onto = copyOntoVolume(localWork, volumeWork, &copied);
      safelyRemoveItemAtPath(localWork);
      if (!onto) {
        DLOG_INFO("Post-build map image pass {} of {} failed: {}", pass, kBuildPasses, copied.localizedDescription());
        last = copied;
        continue;
      }
    }
    return true;
  }
  if (last) last->assignTo(error);
  return false;
}

void ChartInstallOperation::fileMoveComplete() {
  if (mCancelled) return;
  Error error;
  if (!finalise(&error)) {
    fail(error);
    return;
  }
  complete();
}

void ChartInstallOperation::fileMoveFailedWithError(const Error& error) { fail(error); }

bool ChartInstallOperation::finalise(Error* error) {
  const auto root = volumeRoot(error);
  if (!root) return false;
  for (const QString& finalPath : mProjection->partNumberToFilePath) {
    const auto work = onVolume(workPath(finalPath), error);
    const auto final = onVolume(finalPath, error);
    if (!work || !final) return false;
    if (!root->linkStatus(*work)) continue;
    if (Error renamed; !root->renameWithin(*work, *final, &renamed)) {
      DLOG_ERROR("ChartInstallOperation: {} could not be given its final name: {}", *work,
                 renamed.localizedDescription());
      vastelError(kVastelChartFinalizeError, QStringLiteral("A chart file could not be given its final name"))
          .assignTo(error);
      return false;
    }
  }
  return true;
}

// ---- Progress and the end

void ChartInstallOperation::progressChanged(ProcessorProgressCalculator& calculator) {
  std::lock_guard lock(mLock);
  mProgress.setPercentComplete(calculator.percentComplete());
  mProgress.setTimeRemaining(calculator.timeRemaining());
  if (mProgress.phase() == 4) mProgress.setCurrentTransferRate(calculator.downloadSpeed());
  if (mProgress.phase() == 6) mProgress.setCurrentTransferRate(calculator.installSpeed());
  report();
}

void ChartInstallOperation::updateProgress(std::int32_t current, std::int32_t total, double speed) {
  // The builder counts the blocks of the image it builds; the writing stage spans every image of
  // the install, so image k of n moves it from k/n to (k + 1)/n and never back to 0.
  if (!mCalculator || total <= 0 || mBuildCount <= 0) return;
  const quint64 span = quint64(total);
  const quint64 done = quint64(mBuildIndex) * span + quint64(std::clamp<std::int32_t>(current, 0, total));
  mCalculator->onTransferProgress(done, span * quint64(mBuildCount), speed);
}

void ChartInstallOperation::changePhase(qint32 phase, const std::optional<Error>& error) {
  std::lock_guard lock(mLock);
  if (mProgress.phase() == phase) return;
  mProgress.setPhase(phase);
  if (phase == 10) mProgress.setBarriers(0);
  report();
  if (!mServices.telemetry) return;
  // Only the end has a state of its own: the running phases share state 0, the starting one.
  const qint32 state = phase == 8    ? kTelemetryStateSucceeded
                       : phase == 9  ? kTelemetryStateFailed
                       : phase == 10 ? kTelemetryStateCanceled
                                     : kTelemetryStateRunning;
  if (state == mLastOpState) return;
  mLastOpState = state;
  mServices.telemetry->sendOperationEvent(QStringLiteral("MarineChartInstall"), mOperationId, state, {});
  if (error) mServices.telemetry->sendErrorEvent(*error, {}, mOperationId);
}

void ChartInstallOperation::report() {
  std::lock_guard lock(mLock);
  if (const auto delegate = mDelegate.lock())
    delegate->installChartProgress(mProgress, mRequest.account().customerGuid());
}

void ChartInstallOperation::complete() {
  std::lock_guard lock(mLock);
  if (mCancelled || mEnded) return;
  // Everything is on the volume: the writing stage is done, whatever the builds reported.
  if (mCalculator) mCalculator->onTransferEnded();
  mEnded = true;
  changePhase(8);
  if (const auto delegate = mDelegate.lock())
    delegate->installChartsComplete(mToken, ChartInstallResponse(mRequest.chart().productName()),
                                    mRequest.account().customerGuid(), std::nullopt);
}

void ChartInstallOperation::fail(const std::optional<Error>& error) {
  std::lock_guard lock(mLock);
  // A cancelled install sends no completion, and an ended one none more.
  if (mCancelled || mEnded.exchange(true)) return;
  if (mDownloader) mDownloader->stop();
  mDownloader.reset();
  ProgressInfo info = mProgress.info();
  if (error) info.error = *error;
  mProgress.setInfo(info);
  changePhase(9, error);
  if (const auto delegate = mDelegate.lock())
    delegate->installChartsComplete(mToken, std::nullopt, mRequest.account().customerGuid(), error);
}
