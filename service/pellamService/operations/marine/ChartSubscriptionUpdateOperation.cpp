#include "service/pellamService/operations/marine/ChartSubscriptionUpdateOperation.h"

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/VolumeCopies.h"
#include "UtilLib/SafeMethods.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/operation/OperationTypes.h"
#include "core/util/NonVol.h"
#include "download-manager/DownloadManager/DownloadManager.h"
#include "download-manager/DownloadManager/Util/AkamaiToken.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"
#include "platform/EntryNames.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/WholeFile.h"
#include "service/pellamService/operations/MapDownloadDelegate.h"
#include "service/pellamService/operations/marine/CardWatch.h"
#include "service/pellamService/operations/marine/ChartArchive.h"
#include "service/pellamService/operations/marine/MarineErrors.h"
#include "service/pellamService/operations/marine/MarineProgress.h"
#include "service/pellamService/operations/marine/MarineTokens.h"
#include "service/pellamService/updates/subscriptions/ChartSubscriptionQueries.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QUuid>
#include <cerrno>

namespace {

Error downloadError(const QString& message) { return chartSubscriptionError(kChartSubscriptionDownloadError, message); }
Error transferError(const QString& message) { return chartSubscriptionError(kChartSubscriptionTransferError, message); }

bool isMd5Name(const QString& md5) {
  static const QRegularExpression kHex(QStringLiteral("^[0-9a-f]{32}$"));
  return kHex.match(md5).hasMatch();
}

QString supportFolderOr(const QString& folder) { return folder.isEmpty() ? NonVol::appSupportPath() : folder; }

// The error of a card's manifest that could not be written, with the card's reason (a card that
// left: the device was disconnected).
Error manifestNotWritten(Error (*kind)(const QString&), Error cause) {
  Error failure = kind(QStringLiteral("The card's chart manifest cannot be written"));
  if (!cause.domain().isEmpty()) {
    DeviceAgentUtils::translateError(&cause);
    failure.setUnderlyingError(cause);
  }
  return failure;
}

std::shared_ptr<DownloadManager> chartDownloadQueue() {
  static const std::shared_ptr<DownloadManager> queue = [] {
    DownloadOptions options;
    options.maxAttempts = 0;  // one attempt: a failed file fails its step
    return DownloadManager::create(options);
  }();
  return queue;
}

// The address to fetch: https (or http to this computer) without an access token of an earlier
// request (the download queue appends a fresh one); nothing for any other address.
std::optional<QUrl> downloadUrl(const QString& text) {
  QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !ServerUtil::isHttpsOrLoopback(url))
    return std::nullopt;
  QUrlQuery query(url);
  query.removeAllQueryItems(QString::fromLatin1(AkamaiToken::kTokenParameterName));
  if (query.isEmpty()) {
    url.setQuery(QString());
  } else {
    url.setQuery(query);
  }
  return url;
}

// Sends a query and settles the promise with its result, or rejects it with DownloadError.
template <class Delegate>
platform::Promise<typename Delegate::Result> ask(std::shared_ptr<Delegate> delegate) {
  using T = typename Delegate::Result;
  platform::Promise<T> promise;
  performTypedRequest(std::move(delegate), [promise](const std::optional<T>& value, const std::optional<Error>&) {
    if (value) {
      promise.fulfill(*value);
    } else {
      promise.reject(downloadError(QStringLiteral("The marine web service gave no answer")));
    }
  });
  return promise;
}

}  // namespace

// ---- Creation

std::shared_ptr<ChartSubscriptionUpdateOperation> ChartSubscriptionUpdateOperation::create(
    const QString& destination, const ChartSubscription& subscription, const QString& customerGuid, bool isSizeCheck,
    Services services) {
  std::shared_ptr<ChartSubscriptionUpdateOperation> op(
      new ChartSubscriptionUpdateOperation(destination, subscription, customerGuid, std::move(services)));
  if (!isSizeCheck) {
    marine_progress::began(op->token());
    op->start();
  }
  return op;
}

ChartSubscriptionUpdateOperation::ChartSubscriptionUpdateOperation(QString destination, ChartSubscription subscription,
                                                                   QString customerGuid, Services services)
    : mDestination(std::move(destination)),
      mCard(detectedVolumeAt(mDestination)),
      mWatch(std::make_unique<CardWatch>(mDestination, services.workspace)),
      mSubscription(std::move(subscription)),
      mCustomerGuid(std::move(customerGuid)),
      mCachePath(mDestination + QStringLiteral("/Dodoze/Charts/")),
      mDbPath(mDestination + QLatin1Char('/') + QLatin1String(kCardManifest)),
      mToken(operation_tokens::chartSubscriptionUpdate()),
      mServices(std::move(services)),
      mDownloadQueue(std::make_unique<platform::DispatchQueue>(QStringLiteral("downloadQueue"))) {
  if (mServices.supportFolder.isEmpty()) mServices.supportFolder = NonVol::appSupportPath();
  mStagingFolder = mServices.supportFolder + QStringLiteral("/ChartSubscriptionsCache/cards/") +
                   QUuid::createUuid().toString(QUuid::WithoutBraces);
  if (!mServices.freeSpace) {
    mServices.freeSpace = [](const QString& path) -> std::optional<quint64> {
      Error error;
      const quint64 free = freeSpaceOnVolumeContainingPath(path, &error);
      if (!error.domain().isEmpty()) {
        DLOG_ERROR("{}: There was an issue getting the free space on the hd.", error.localizedDescription());
        return std::nullopt;
      }
      return free;
    };
  }
  if (!mServices.downloads) mServices.downloads = chartDownloadQueue();
  if (!mServices.notify) mServices.notify = &marine_progress::notify;
}

ChartSubscriptionUpdateOperation::~ChartSubscriptionUpdateOperation() = default;

void ChartSubscriptionUpdateOperation::removeLeftoversOnCard() {
  // What an earlier update cut short (its program killed, its card pulled) left in the chart
  // folder goes before anything is written to the card again: the unfinished files of the card's
  // writer and of the whole-file writer earlier versions wrote the card with, nothing else. The
  // folders are reached from the card's root; a folder that is a link is not entered.
  const auto card = mCard.open();
  if (!card) return;
  const QString charts = QDir(mCard.path).relativeFilePath(mCachePath);
  const auto status = card->linkStatus(charts);
  if (!status || !S_ISDIR(status->st_mode)) return;
  QStringList folders{charts};
  for (const QString& below : card->list(charts, true, true).value_or(QStringList()))
    folders.append(charts + QLatin1Char('/') + below);
  for (const QString& folder : folders) {
    (void)card->removeUnfinishedCopies(folder);
    for (const QString& name : card->list(folder, false, false).value_or(QStringList())) {
      if (!platform::WholeFile::isStrayTemporaryName(name)) continue;
      DLOG_INFO("Removing the unfinished write {} of {}", name, folder);
      (void)card->removeFile(folder + QLatin1Char('/') + name);
    }
  }
}

void ChartSubscriptionUpdateOperation::start() {
  removeLeftoversOnCard();
  // The card's manifest as a copy on the computer; a card without one (or whose manifest is a
  // link) gets a new one, on the card only.
  Error error;
  mDb = ChartManifestDatabase::openCardManifest(mCard, QString::fromLatin1(kCardManifest), mStagingFolder, &error);
  if (mDb && mDb->wasOnCard() && mDb->rowCount() >= 1) {
    mMapTiles = mDb->read(&mMapTilesRequestData);
  } else {
    if (mDb && !mDb->createMapTileDb()) mDb.reset();
    mIsReinstall = true;
  }
  auto self = shared_from_this();
  platform::DispatchQueue* queue = mDownloadQueue.get();
  platform::Promise<void> chain = platform::Promise<void>::resolved().then(nullptr, [] {});
  if (!mIsReinstall) {
    chain =
        chain.then(queue, [self] { return self->getDownloadDetailsForDb(); })
            .then(queue, [self](const GetChartSubscriptionDownloadInfoResponse& r) { return self->doUpdateWork(r); });
  }
  // A card the work step brought up to date needs no packages: the compressed information is
  // asked only on the way of a reinstall.
  chain
      .then(queue,
            [self, queue] {
              if (!self->mIsReinstall) return platform::Promise<void>::resolved();
              return self->getDownloadDetailsForChartSubscription().then(
                  queue, [self](const GetChartSubscriptionCompressedDownloadInfoResponse& r) {
                    return self->doReinstallWork(r);
                  });
            })
      .then(nullptr, [self] { self->succeeded(); })
      .catchError(nullptr, [self](const Error& error) { self->failed(error); })
      .always(nullptr, [self] { self->closeDatabases(); });
}

// ---- Web queries

platform::Promise<std::optional<QString>> ChartSubscriptionUpdateOperation::getJwt() {
  ServicesOAuthInfo info;
  if (auto stored = OAuthUtil::sharedInstance().retrieveServicesInfoForKey(mCustomerGuid, nullptr))
    info = std::move(*stored);
  return ask(std::make_shared<ITTokenToJWTDelegate>(mCustomerGuid, info)).then(nullptr, [](const GetJWTResponse& r) {
    return r.jwt;
  });
}

platform::Promise<GetChartSubscriptionDownloadInfoResponse>
ChartSubscriptionUpdateOperation::getDownloadDetailsForDb() {
  auto self = shared_from_this();
  return getJwt().then(nullptr, [self](const std::optional<QString>& jwt) {
    platform::Promise<GetChartSubscriptionDownloadInfoResponse> details;
    // A failed details query does not stop the update: an empty answer leads to a reinstall.
    performTypedRequest(
        std::make_shared<GetChartSubscriptionDownloadDetailsDelegate>(self->mCustomerGuid, self->mMapTilesRequestData,
                                                                      jwt),
        [details](const std::optional<GetChartSubscriptionDownloadInfoResponse>& value, const std::optional<Error>&) {
          details.fulfill(value.value_or(GetChartSubscriptionDownloadInfoResponse()));
        });
    return details;
  });
}

platform::Promise<GetChartSubscriptionCompressedDownloadInfoResponse>
ChartSubscriptionUpdateOperation::getDownloadDetailsForChartSubscription() {
  auto self = shared_from_this();
  return getJwt().then(nullptr, [self](const std::optional<QString>& jwt) {
    if (self->mSubscription.scrId().isEmpty() || !jwt || jwt->isEmpty())
      return platform::Promise<GetChartSubscriptionCompressedDownloadInfoResponse>::rejected(
          downloadError(QStringLiteral("No subscription id or web token for the download information")));
    return ask(std::make_shared<GetChartSubscriptionCompressedDownloadInfoDelegate>(self->mCustomerGuid,
                                                                                    self->mSubscription.scrId(), jwt));
  });
}

// ---- The work of the two roads

platform::Promise<void> ChartSubscriptionUpdateOperation::doUpdateWork(
    const GetChartSubscriptionDownloadInfoResponse& response) {
  const auto& entries = response.subscriptionDownloadInfos();
  const auto entry = std::find_if(entries.begin(), entries.end(), [this](const ChartSubscriptionDownloadInfo& e) {
    return e.scrId() == mSubscription.scrId();
  });
  if (entry == entries.end()) {
    mIsReinstall = true;
    return platform::Promise<void>::resolved();
  }
  qint64 total = 0;
  for (const auto& file : entry->fileDownloadInfos()) total += qint64(file.fileSize());
  mTotalBytes = total;
  for (const auto& file : entry->fileDownloadInfos()) {
    Error error;
    if (!cardStillThere(&error) || !downloadUpdateFile(file, &error)) return platform::Promise<void>::rejected(error);
  }
  if (Error gone; !cardStillThere(&gone)) return platform::Promise<void>::rejected(gone);
  if (Error written; !mDb || !mDb->writeTiles(mMapIdsToDelete, mMapTilesToInsert, &written))
    return platform::Promise<void>::rejected(manifestNotWritten(downloadError, written));
  mMapIdsToDelete.clear();
  mMapTilesToInsert.clear();
  return platform::Promise<void>::resolved();
}

platform::Promise<void> ChartSubscriptionUpdateOperation::doReinstallWork(
    const GetChartSubscriptionCompressedDownloadInfoResponse& response) {
  if (!mIsReinstall) return platform::Promise<void>::resolved();
  // The room is asked where the downloads go.
  const quint64 available = mServices.freeSpace(mServices.supportFolder + QStringLiteral("/charts")).value_or(0);
  Error error;
  const quint64 needed = computerSpaceNeeded(response, mServices.supportFolder, &error);
  if (!error.domain().isEmpty()) return platform::Promise<void>::rejected(error);
  if (available < needed) {
    DLOG_ERROR("Not enough space for ChartSubscriptionUpdateOperation download to hd. Needed: {}, Available: {}",
               needed, available);
    return platform::Promise<void>::rejected(downloadError(QStringLiteral("Not enough space on the computer")));
  }
  qint64 total = qint64(response.manifestFileDownloadInfo().fileSize());
  for (const auto& package : response.compressedFileDownloadInfos())
    total += qint64(package.compressedFileSize() + package.totalUncompressedFileSize());
  mTotalBytes = total;
  if (!downloadManifestFile(response.manifestFileDownloadInfo(), &error))
    return platform::Promise<void>::rejected(error);
  for (const auto& package : response.compressedFileDownloadInfos()) {
    if (!downloadAndExtractCompressedFile(package, &error)) return platform::Promise<void>::rejected(error);
  }
  return platform::Promise<void>::resolved();
}

// ---- Space planning

quint64 ChartSubscriptionUpdateOperation::computerSpaceNeeded(
    const GetChartSubscriptionCompressedDownloadInfoResponse& info, const QString& supportFolder, Error* error) {
  quint64 need = info.manifestFileDownloadInfo().fileSize();
  QStringList md5s;
  for (const auto& package : info.compressedFileDownloadInfos()) {
    need += package.totalUncompressedFileSize();
    md5s.append(package.md5());
  }
  md5s.append(info.manifestFileDownloadInfo().md5());
  quint64 present = 0;
  for (const QString& md5 : md5s) {
    if (!isMd5Name(md5)) continue;  // such a file is refused before it is fetched
    const QString path = chartDestination(md5, supportFolder);
    const QFileInfo file(path);
    if (!file.exists()) continue;
    if (!file.isFile()) {
      DLOG_ERROR("Unable to get file info for file at path: {}", path);
      downloadError(QStringLiteral("The chart download folder holds something else than a file")).assignTo(error);
      return 0;
    }
    present += quint64(file.size());
  }
  return need > present ? need - present : 0;
}

platform::Promise<qint64> ChartSubscriptionUpdateOperation::calculateSdSpaceNeeded() {
  // The card's manifest is only read here: nothing goes back onto the card.
  Error error;
  auto manifest =
      ChartManifestDatabase::openCardManifest(mCard, QString::fromLatin1(kCardManifest), mStagingFolder, &error);
  const bool cardHasCharts = manifest && manifest->wasOnCard() && manifest->rowCount() >= 1;
  if (cardHasCharts) {
    mDb = std::move(manifest);
    mMapTiles = mDb->read(&mMapTilesRequestData);
    for (const MapTile& tile : mMapTiles) mMapTilesDict.insert(tile.fileName.toLower(), tile);
  }
  auto self = shared_from_this();
  platform::DispatchQueue* queue = mDownloadQueue.get();
  platform::Promise<void> chain = platform::Promise<void>::resolved().then(nullptr, [] {});
  if (cardHasCharts) {
    chain = chain.then(queue, [self] { return self->getDownloadDetailsForDb(); })
                .then(queue, [self](const GetChartSubscriptionDownloadInfoResponse& r) {
                  self->calculateSDChartUpdateSize(r);
                });
  }
  return chain
      .then(queue,
            [self, queue] {
              return self->getDownloadDetailsForChartSubscription().then(
                  queue, [self](const GetChartSubscriptionCompressedDownloadInfoResponse& r) {
                    Error error;
                    if (!self->calculateSDChartInstallSize(r, &error))
                      return platform::Promise<qint64>::rejected(error);
                    if (!self->mSdSpaceNeeded)
                      return platform::Promise<qint64>::rejected(
                          downloadError(QStringLiteral("The card's space could not be told")));
                    return platform::Promise<qint64>::resolved(std::max<qint64>(0, *self->mSdSpaceNeeded));
                  });
            })
      .always(nullptr, [self] { self->closeDatabases(); });
}

void ChartSubscriptionUpdateOperation::calculateSDChartUpdateSize(
    const GetChartSubscriptionDownloadInfoResponse& response) {
  const auto& entries = response.subscriptionDownloadInfos();
  const auto entry = std::find_if(entries.begin(), entries.end(), [this](const ChartSubscriptionDownloadInfo& e) {
    return e.scrId() == mSubscription.scrId();
  });
  if (entry == entries.end()) return;
  qint64 total = 0;
  for (const auto& file : entry->fileDownloadInfos()) {
    const auto row = mMapTilesDict.constFind(file.fileName().toLower());
    if (row == mMapTilesDict.constEnd()) {
      total += qint64(file.fileSize());
    } else if (file.md5().isEmpty() || file.md5() != row->md5) {
      total += qint64(file.fileSize()) - row->fileSize;
    } else if (file.removeFile()) {
      total -= row->fileSize;
    }
  }
  mSdSpaceNeeded = total;
}

bool ChartSubscriptionUpdateOperation::calculateSDChartInstallSize(
    const GetChartSubscriptionCompressedDownloadInfoResponse& response, Error* error) {
  if (mSdSpaceNeeded) return true;
  if (!mDb) {
    qint64 total = qint64(response.manifestFileDownloadInfo().fileSize());
    for (const auto& package : response.compressedFileDownloadInfos())
      total += qint64(package.totalUncompressedFileSize());
    mSdSpaceNeeded = total;
    return true;
  }
  if (!downloadManifestFile(response.manifestFileDownloadInfo(), error)) return false;
  qint64 total = 0;
  for (const MapTile& tile : mNewDb->read()) {
    const auto row = mMapTilesDict.constFind(tile.fileName.toLower());
    if (row == mMapTilesDict.constEnd()) {
      total += tile.fileSize;
    } else if (row->creationDay < tile.creationDay) {
      total += tile.fileSize - row->fileSize;
    }
  }
  mSdSpaceNeeded = total;
  return true;
}

// ---- Places

QString ChartSubscriptionUpdateOperation::chartDestination(const QString& md5, const QString& supportFolder) {
  if (!isMd5Name(md5)) {
    DLOG_ERROR("Refused a chart download named \"{}\": not an MD5", md5);
    return {};
  }
  return supportFolderOr(supportFolder) + QStringLiteral("/charts/") + md5;
}

QString ChartSubscriptionUpdateOperation::downloadCachePath(const QString& supportFolder) {
  return supportFolderOr(supportFolder) + QStringLiteral("/ChartSubscriptionsCache/chartSubscriptions.plist");
}

// ---- Downloads

// The session delegate of one chart download: it moves the finished file into place and settles
// the download's promise (the map download delegate does exactly that).
using SubscriptionDownloadDelegate = MapDownloadDelegate;

bool ChartSubscriptionUpdateOperation::downloadFile(const QString& urlText, const QString& destination,
                                                    const QString& md5, quint64 size, Error* error) {
  const auto url = downloadUrl(urlText);
  if (!url || !isMd5Name(md5) || destination.isEmpty()) {
    DLOG_ERROR("Refused a chart download from {}", AkamaiToken::redactedUrlString(QUrl(urlText)));
    downloadError(QStringLiteral("The download has no address or checksum the service fetches by")).assignTo(error);
    return false;
  }
  auto self = shared_from_this();
  const platform::Promise<void> done = SubscriptionDownloadDelegate::download(
      *url, destination, SubscriptionDownloadDelegate::Expected{md5, size},
      [self](qint64 bytes) { self->updateDownloadProgress(bytes); }, [self] { return self->mWatch->left(); },
      mServices.downloads);
  Error failed;
  if (!done.wait(&failed)) {
    DLOG_ERROR("The chart download from {} failed: {}", AkamaiToken::redactedUrlString(*url),
               failed.localizedDescription());
    downloadError(QStringLiteral("The download failed")).assignTo(error);
    return false;
  }
  return true;
}

bool ChartSubscriptionUpdateOperation::compareMd5WithLocalFile(const QString& path, const QString& md5) {
  if (!QFileInfo(path).isFile()) return false;
  const auto digest = md5ForFileAtPath(path);
  return digest && digest->compare(md5, Qt::CaseInsensitive) == 0;
}

bool ChartSubscriptionUpdateOperation::downloadUpdateFile(const ChartSubscriptionFileDownloadInfo& info, Error* error) {
  QString folder = info.downloadFilePath();
  folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString localPath = ChartArchive::safeTarget(mCachePath, folder + info.fileName());
  if (localPath.isEmpty() || info.fileName().contains(QLatin1Char('/')) ||
      info.fileName().contains(QLatin1Char('\\'))) {
    DLOG_ERROR("Refused the chart file \"{}\" in \"{}\": it would not land in the chart folder", info.fileName(),
               info.downloadFilePath());
    downloadError(QStringLiteral("A chart file would land outside the chart folder")).assignTo(error);
    return false;
  }
  const auto oldRow = mDb ? mDb->getByMapFileName(info.fileName()) : std::nullopt;
  const auto root = mCard.open(error);
  if (!root) {
    DeviceAgentUtils::translateError(error);
    return false;
  }
  const QString relative = QDir(mCard.path).relativeFilePath(localPath);
  // The card's copy as it is there: a link is no copy.
  const auto local = root->linkStatus(relative);
  const bool localIsFile = local && S_ISREG(local->st_mode);
  // An intact current copy is kept as it is, unless the server wants it removed.
  if (!info.removeFile() && oldRow && !info.md5().isEmpty() && info.md5() == oldRow->md5 && localIsFile &&
      quint64(local->st_size) == info.fileSize()) {
    updateDownloadProgress(qint64(info.fileSize()));
    return true;
  }
  if (!info.removeFile()) {
    const QString md5 = info.md5().toLower();
    const auto onCard = localIsFile ? md5OfVolumeFile(*root, relative) : std::nullopt;
    if (onCard && onCard->compare(md5, Qt::CaseInsensitive) == 0) {
      updateDownloadProgress(qint64(info.fileSize()));
    } else {
      // Fetched onto the computer, then copied onto the card from its root: a card that leaves
      // meanwhile gets nothing, and nothing lands where it was.
      const QString fetched = fetchToChartFolder(info.url(), md5, info.fileSize(), error);
      if (fetched.isEmpty() || !copyOntoCard(*root, fetched, relative, error)) return false;
    }
    if (oldRow) mMapIdsToDelete.append(oldRow->mapId);
    mMapTilesToInsert.append(MapTile::fromDownloadInfo(info));
    return true;
  }
  if (!local) {
    DLOG_ERROR("file set to be removed, wasn't found locally");
  } else if (Error removal; !root->removeFile(relative, &removal)) {
    DLOG_ERROR("The chart file {} could not be removed: {}", localPath, removal.localizedDescription());
  } else {
    DLOG_DEBUG("file deleted");
  }
  if (oldRow) mMapIdsToDelete.append(oldRow->mapId);
  updateDownloadProgress(qint64(info.fileSize()));
  return true;
}

QString ChartSubscriptionUpdateOperation::fetchToChartFolder(const QString& url, const QString& md5, quint64 size,
                                                             Error* error) {
  const QString target = chartDestination(md5, mServices.supportFolder);
  if (target.isEmpty()) {
    downloadError(QStringLiteral("A download has no MD5 to be named by")).assignTo(error);
    return {};
  }
  // A file already there with the expected MD5 is taken as it is.
  if (compareMd5WithLocalFile(target, md5)) {
    updateDownloadProgress(qint64(size));
  } else if (!downloadFile(url, target, md5, size, error)) {
    return {};
  }
  return target;
}

bool ChartSubscriptionUpdateOperation::downloadManifestFile(const ChartSubscriptionManifestFileDownloadInfo& info,
                                                            Error* error) {
  const QString target = fetchToChartFolder(info.url(), info.md5(), info.fileSize(), error);
  if (target.isEmpty()) return false;
  mNewDb = ChartManifestDatabase::openDatabase(target);
  if (!mNewDb) {
    DLOG_ERROR("Unable to open new manifest file. It might be corrupt.");
    downloadError(QStringLiteral("The subscription's manifest cannot be opened")).assignTo(error);
    return false;
  }
  return true;
}

bool ChartSubscriptionUpdateOperation::downloadAndExtractCompressedFile(
    const ChartSubscriptionCompressedFileDownloadInfo& info, Error* error) {
  const QString target = fetchToChartFolder(info.url(), info.md5(), info.compressedFileSize(), error);
  return !target.isEmpty() && extractZipFileToDirectory(target, mCachePath, error);
}

bool ChartSubscriptionUpdateOperation::extractZipFileToDirectory(const QString& source, const QString& destination,
                                                                 Error* error) {
  Error archiveError;
  auto archive = ChartArchive::open(source, &archiveError);
  if (!archive) {
    DLOG_ERROR("Unable to open zip at {}", source);
    transferError(QStringLiteral("The package cannot be opened")).assignTo(error);
    return false;
  }
  // Every entry is checked before the first one is written, and lands on the card alone.
  if (!archive->checkEntries(destination, &archiveError)) {
    transferError(archiveError.localizedDescription()).assignTo(error);
    return false;
  }
  auto self = shared_from_this();
  archive->writeOnto(mCard, [self] { return !self->mWatch->left(); });
  QList<MapTile> rows;
  QList<qint64> replaced;
  for (qsizetype i = 0; i < archive->entries().size(); ++i) {
    const ChartArchive::Entry& entry = archive->entries()[i];
    const QString target = ChartArchive::safeTarget(destination, entry.name);
    const QString name = QFileInfo(target).fileName();
    const auto newRow = (entry.isFolder || !mNewDb) ? std::nullopt : mNewDb->getByMapFileName(name);
    bool extract = bool(newRow);
    if (extract && onCard(target)) {
      const auto cardRow = mDb ? mDb->getByMapFileName(name) : std::nullopt;
      if (!cardRow || cardRow->creationDay >= newRow->creationDay) {
        extract = false;
      } else {
        replaced.append(cardRow->mapId);
      }
    }
    if (extract) {
      if (!archive->extract(i, target, &archiveError)) {
        DLOG_ERROR("{}: Unable to extract {} to sd.", archiveError.localizedDescription(), name);
        transferError(archiveError.localizedDescription()).setUnderlyingError(archiveError).assignTo(error);
        return false;
      }
      rows.append(*newRow);
    }
    updateDownloadProgress(qint64(entry.uncompressedSize));
  }
  if (Error gone; !cardStillThere(&gone)) {
    gone.assignTo(error);
    return false;
  }
  if (Error written; !mDb || !mDb->writeTiles(replaced, rows, &written)) {
    manifestNotWritten(transferError, written).assignTo(error);
    return false;
  }
  return true;
}

bool ChartSubscriptionUpdateOperation::cardStillThere(Error* error) const { return mWatch->stillIn(mCard, error); }

bool ChartSubscriptionUpdateOperation::copyOntoCard(const VolumeRoot& card, const QString& source,
                                                    const QString& relative, Error* error) const {
  Error failure;
  if (!cardStillThere(error)) return false;
  if (copyComputerFileOnto(card, source, relative, &failure)) return true;
  DeviceAgentUtils::translateError(&failure);
  transferError(failure.localizedDescription()).setUnderlyingError(failure).assignTo(error);
  return false;
}

bool ChartSubscriptionUpdateOperation::onCard(const QString& target) const {
  const auto card = mCard.open();
  return card && card->linkStatus(QDir(mCard.path).relativeFilePath(target)).has_value();
}

// ---- Progress and the end

void ChartSubscriptionUpdateOperation::updateDownloadProgress(qint64 bytes) {
  mDownloadedBytes += bytes;
  updateProgress();
}

void ChartSubscriptionUpdateOperation::updateProgress() {
  const qint64 total = mTotalBytes;
  const double fraction = total > 0 ? std::clamp(double(mDownloadedBytes) / double(total), 0.0, 1.0) : 0.0;
  report(4, fraction);
}

void ChartSubscriptionUpdateOperation::report(qint32 phase, double percent, const std::optional<Error>& error) {
  MutableDeviceOpProgress progress(mToken);
  progress.setPhase(phase);
  progress.setPercentComplete(percent);
  if (error) progress.setInfo(ProgressInfo{.error = *error});
  // The closing report: the job runs no more by the time anyone hears of its end.
  if (phase >= 8) marine_progress::ended(mToken);
  mServices.notify(progress);
}

void ChartSubscriptionUpdateOperation::saveToDownloadCache() {
  const QString path = downloadCachePath(mServices.supportFolder);
  QVariantMap dates = platform::PropertyList::readDictionaryOrEmpty(path);
  dates.insert(mCustomerGuid + QLatin1Char('-') + mSubscription.scrId(), QDateTime::currentDateTimeUtc());
  platform::PropertyList::write(path, dates);
}

void ChartSubscriptionUpdateOperation::succeeded() {
  std::lock_guard lock(mEndLock);
  saveToDownloadCache();
  // The line before the end's report: whoever sees the end can read the line already.
  printMarineSuccess();
  report(8, 100.0);
}

void ChartSubscriptionUpdateOperation::failed(const Error& error) {
  std::lock_guard lock(mEndLock);
  DLOG_ERROR("ChartSubscriptionUpdateOperation failed: {}", error.localizedDescription());
  // Whatever step the pull cut, the update ended with its card.
  report(9, 100.0, mWatch->left() ? CardWatch::leftError(mDestination) : error);
}

void ChartSubscriptionUpdateOperation::closeDatabases() {
  std::unique_ptr<platform::DispatchQueue> queue;
  {
    std::lock_guard lock(mEndLock);
    mDb.reset();
    mNewDb.reset();
    queue = std::move(mDownloadQueue);
  }
  // Nothing runs on the queue any more; it ends here, off its own thread.
  queue.reset();
}
