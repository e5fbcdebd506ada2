#include "service/pellamService/operations/marine/MarineBulkSoftwareUpdateOperation.h"

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "UtilLib/SafeMethods.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/services/marine/MarineQueries.h"
#include "download-manager/DownloadManager/Util/AkamaiToken.h"
#include "platform/Log.h"
#include "platform/StandardPaths.h"
#include "service/pellamService/devices/DeviceManager.h"
#include "service/pellamService/operations/MapDownloadDelegate.h"
#include "service/pellamService/operations/marine/CardWatch.h"
#include "service/pellamService/operations/marine/ChartArchive.h"
#include "service/pellamService/operations/marine/MarineErrors.h"
#include "service/pellamService/operations/marine/MarineProgress.h"
#include "service/pellamService/operations/marine/MarineTokens.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

namespace {

using Deliverable = MarineBulkSoftwareUpdateOperation::Deliverable;

Error downloadError(const QString& message) {
  return marineBulkSoftwareError(kMarineBulkSoftwareDownloadError, message);
}

// The device-software query for the marine products: GET with "Accept: application/json", no
// sign-in; its reply read strictly.
class MarineSoftwareRequestDelegate : public TypedServerRequestDelegate<Deliverable> {
 public:
  std::optional<URLRequest> createRequest(Error* error) override {
    const QUrl base = ServerUtil::serverURL();
    if (!base.isValid() || base.host().isEmpty()) {
      serverRequestError(kServerRequestNoRequestError, QStringLiteral("There is no device-software service"))
          .assignTo(error);
      return std::nullopt;
    }
    URLRequest request = DodozeHeaders::dodozeRequestWithURL(MarineBulkSoftwareUpdateOperation::queryURL(base));
    request.setHttpMethod("GET");
    request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
    return request;
  }
  std::optional<Deliverable> translateBody(const QByteArray& data, Error* error) override {
    return MarineBulkSoftwareUpdateOperation::firstDeliverable(data, error);
  }
};

}  // namespace

QUrl MarineBulkSoftwareUpdateOperation::queryURL(const QUrl& base) {
  return query::resolve(QStringLiteral("api/device-software/v1/products/marine/updates"), base);
}

std::optional<Deliverable> MarineBulkSoftwareUpdateOperation::firstDeliverable(const QByteArray& reply, Error* error) {
  const auto document = query::parseJson(reply, error, "MarineSoftwareRequestDelegate");
  if (!document) return std::nullopt;
  const QJsonValue updates = document->object().value(QStringLiteral("updates"));
  auto refuse = [error](const QString& why) -> std::optional<Deliverable> {
    downloadError(why).assignTo(error);
    return std::nullopt;
  };
  if (!updates.isArray()) return refuse(QStringLiteral("The reply lists no updates"));
  std::optional<Deliverable> first;
  for (const QJsonValue& update : updates.toArray()) {
    const QJsonObject deliverable = update.toObject().value(QStringLiteral("deliverable")).toObject();
    const QJsonValue url = deliverable.value(QStringLiteral("downloadUrl"));
    const QJsonValue md5 = deliverable.value(QStringLiteral("md5"));
    const QJsonValue size = deliverable.value(QStringLiteral("sizeInBytes"));
    if (!update.isObject() || !url.isString() || !md5.isString() || !size.isDouble() ||
        size.toDouble() != double(size.toInteger()))
      return refuse(QStringLiteral("An update of the reply lacks its deliverable's address, MD5 or size"));
    if (!first) first = Deliverable{url.toString(), md5.toString(), size.toInteger()};
  }
  if (!first) return refuse(QStringLiteral("The reply lists no updates"));
  return first;
}

bool isMarineCard(const QString& path) {
  if (!isDetectedVolumeRoot(path) || holdsDeviceDescription(path)) return false;
  const auto manager = DeviceManager::sharedManager();
  if (!manager) return true;
  const QString target = QFileInfo(path).canonicalFilePath();
  for (const XMLDevicePtr& device : manager->getAllDevices()) {
    const MountPointPtr mountPoint = device ? device->mountPoint() : nullptr;
    if (mountPoint && !mountPoint->volumePath().isEmpty() &&
        QFileInfo(mountPoint->volumePath()).canonicalFilePath() == target)
      return false;
  }
  return true;
}

namespace {

// Whether the card's "Dodoze" folder holds anything but the marine software itself (its ".gcd"
// files, and what a cut write of them left): maps, chart codes and charts, a device's files. A card
// the software was put on before is blank for it again; a link counts as content.
bool holdsMakersContent(const QString& card) {
  // The folder as the card holds it, never resolved: a "Dodoze" that is a link (wherever it leads,
  // on the card or off it) or a file is content.
  std::optional<QFileInfo> found;
  for (const QFileInfo& entry :
       QDir(card).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
    if (entry.fileName().compare(QLatin1String("Dodoze"), Qt::CaseInsensitive) != 0) continue;
    if (entry.isSymLink() || !entry.isDir()) return true;
    found = entry;
  }
  if (!found) return false;
  const QString maker = found->absoluteFilePath();
  static const QRegularExpression software(QStringLiteral("\\.gcd(\\.[A-Za-z0-9]{6}\\.tmp)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
  QDirIterator it(maker, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    const QFileInfo entry = it.fileInfo();
    if (entry.isDir() && !entry.isSymLink()) continue;
    if (entry.isSymLink() || !entry.isFile()) return true;
    // The software's own files, and what a cut write of one left (its temporary name).
    QString name = entry.fileName();
    if (isUnfinishedCopyName(name)) name = name.mid(1).section(QLatin1Char('.'), 0, -3);
    if (!software.match(name).hasMatch()) return true;
  }
  return false;
}

}  // namespace

bool isBlankCard(const QString& path) {
  const auto refuse = [&path](const char* why) {
    DLOG_WARN("\"{}\" is no blank memory card: {}", path, why);
    return false;
  };
  if (!isMarineCard(path)) return refuse("it is no removable volume, or a device's");
  // The card file of an updatable map card, in any case the volume spells it.
  if (const auto card = resolveVolumePathCaseInsensitive(path, QStringLiteral("DodozeDevice.bin"));
      card && QFileInfo::exists(*card))
    return refuse("it is an updatable map card");
  if (holdsMakersContent(path)) return refuse("it holds the maker's content (maps, charts, a device's files)");
  return true;
}

std::shared_ptr<MarineBulkSoftwareUpdateOperation> MarineBulkSoftwareUpdateOperation::create(const QString& destination,
                                                                                             Services services) {
  std::shared_ptr<MarineBulkSoftwareUpdateOperation> op(
      new MarineBulkSoftwareUpdateOperation(destination, std::move(services)));
  marine_progress::began(op->token());
  op->start();
  return op;
}

MarineBulkSoftwareUpdateOperation::MarineBulkSoftwareUpdateOperation(QString destination, Services services)
    : mDestination(std::move(destination)),
      mCard(detectedVolumeAt(mDestination)),
      mWatch(std::make_unique<CardWatch>(mDestination, services.workspace)),
      mToken(operation_tokens::marineBulkSoftwareUpdate()),
      mServices(std::move(services)) {
  if (mServices.downloadFolder.isEmpty()) mServices.downloadFolder = platform::runtimeDirectory();
  if (!mServices.downloads) mServices.downloads = MapDownloadDelegate::mapDownloadQueue();
  if (!mServices.notify) mServices.notify = &marine_progress::notify;
  if (!mServices.isCard) mServices.isCard = isBlankCard;
  mArchivePath = mServices.downloadFolder +
                 QStringLiteral("/marine-software-%1.zip").arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

MarineBulkSoftwareUpdateOperation::~MarineBulkSoftwareUpdateOperation() = default;

void MarineBulkSoftwareUpdateOperation::start() {
  auto self = shared_from_this();
  platform::Promise<void>::resolved()
      .then(nullptr, [self] { return self->getDeviceSoftwareUpdate(); })
      .then(nullptr, [self](const Deliverable& d) { return self->downloadExtractTransferZip(d); })
      .then(nullptr,
            [self] {
              // The line before the end's report, as the chart update prints it.
              printMarineSuccess();
              self->report(8, 100.0);
            })
      .catchError(nullptr,
                  [self](const Error& error) {
                    DLOG_ERROR("MarineBulkSoftwareUpdateOperation failed: {}", error.localizedDescription());
                    // Whatever step the pull cut, the update ended with its card.
                    self->report(9, 100.0, self->mWatch->left() ? CardWatch::leftError(self->mDestination) : error);
                  })
      .always(nullptr, [self] { safelyRemoveItemAtPath(self->mArchivePath); });
}

platform::Promise<Deliverable> MarineBulkSoftwareUpdateOperation::getDeviceSoftwareUpdate() {
  platform::Promise<Deliverable> promise;
  performTypedRequest(
      std::make_shared<MarineSoftwareRequestDelegate>(),
      [promise](const std::optional<Deliverable>& deliverable, const std::optional<Error>&) {
        if (deliverable) {
          promise.fulfill(*deliverable);
        } else {
          promise.reject(downloadError(QStringLiteral("The device-software service names no marine software")));
        }
      });
  return promise;
}

platform::Promise<void> MarineBulkSoftwareUpdateOperation::downloadExtractTransferZip(const Deliverable& deliverable) {
  const QUrl url(deliverable.downloadUrl, QUrl::StrictMode);
  static const QRegularExpression kMd5(QStringLiteral("^[0-9a-fA-F]{32}$"));
  if (!url.isValid() || url.isRelative() || url.host().isEmpty() || !ServerUtil::isHttpsOrLoopback(url)) {
    DLOG_ERROR("Refused the marine software download from {}", AkamaiToken::redactedUrlString(url));
    return platform::Promise<void>::rejected(
        marineBulkSoftwareError(kMarineBulkSoftwareTransferError, QStringLiteral("The download address is refused")));
  }
  if (!kMd5.match(deliverable.md5).hasMatch() || deliverable.sizeInBytes < 0 || mServices.downloadFolder.isEmpty())
    return platform::Promise<void>::rejected(downloadError(QStringLiteral("The archive cannot be checked")));
  auto self = shared_from_this();
  const double size = double(std::max<qint64>(deliverable.sizeInBytes, 1));
  auto done = std::make_shared<std::atomic<qint64>>(0);
  return MapDownloadDelegate::download(
             url, mArchivePath,
             MapDownloadDelegate::Expected{deliverable.md5.toLower(), quint64(deliverable.sizeInBytes)},
             [self, done, size](qint64 bytes) { self->report(4, std::min(1.0, double(*done += bytes) / size) * 0.5); },
             [self] { return self->mWatch->left(); }, mServices.downloads)
      .then(nullptr, [self] {
        Error error;
        if (!self->mWatch->stillIn(self->mCard, &error)) return platform::Promise<void>::rejected(error);
        auto archive = ChartArchive::open(self->mArchivePath, &error);
        // The card is erased only for an archive whose every entry may land on it.
        if (archive && archive->checkEntries(self->mDestination, &error) && !self->eraseDestination(&error))
          return platform::Promise<void>::rejected(
              downloadError(QStringLiteral("The card cannot be erased: %1").arg(error.localizedDescription()))
                  .setUnderlyingError(error));
        if (archive) archive->writeOnto(self->mCard, [self] { return !self->mWatch->left(); });
        if (!archive || !archive->extractAll(
                            self->mDestination, [self](double p) { self->report(6, 0.5 + p * 0.5); }, &error)) {
          return platform::Promise<void>::rejected(
              downloadError(QStringLiteral("The archive cannot be extracted: %1").arg(error.localizedDescription()))
                  .setUnderlyingError(error));
        }
        return platform::Promise<void>::resolved();
      });
}

bool MarineBulkSoftwareUpdateOperation::eraseDestination(Error* error) const {
  const auto refuse = [error](const QString& why) {
    downloadError(why).assignTo(error);
    return false;
  };
  if (!mServices.isCard(mDestination)) {
    DLOG_ERROR("MarineBulkSoftwareUpdateOperation: \"{}\" is no card to erase", mDestination);
    return refuse(QStringLiteral("The destination is no blank memory card"));
  }
  // From the card's root: a card that left is not erased, and nothing else is in its place.
  Error failure;
  const auto root = mCard.open(&failure);
  const auto files = root ? root->list(QString(), false, false, &failure) : std::nullopt;
  const auto folders = files ? root->list(QString(), false, true, &failure) : std::nullopt;
  if (!folders) {
    DeviceAgentUtils::translateError(&failure);
    downloadError(failure.localizedDescription()).setUnderlyingError(failure).assignTo(error);
    return false;
  }
  const QStringList entries = *files + *folders;
  DLOG_INFO("MarineBulkSoftwareUpdateOperation: erasing the card \"{}\" ({} entries)", mDestination, entries.size());
  for (const QString& entry : entries) {
    if (!root->remove(entry, &failure)) return refuse(QStringLiteral("\"%1\" could not be deleted").arg(entry));
  }
  return true;
}

void MarineBulkSoftwareUpdateOperation::report(qint32 phase, double percent, const std::optional<Error>& error) {
  MutableDeviceOpProgress progress(mToken);
  progress.setPhase(phase);
  progress.setPercentComplete(percent);
  if (error) progress.setInfo(ProgressInfo{.error = *error});
  // The closing report: the job runs no more by the time anyone hears of its end.
  if (phase >= 8) marine_progress::ended(mToken);
  mServices.notify(progress);
}
