#include "service/pellamService/reporting/AssetCollector.h"

#include "UtilLib/URLAdditions.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/reporting/ReportSupport.h"

#include <QFileInfo>
#include <future>

namespace {

// One asset upload; a reply in the 200 range is a delivery.
class AssetUploadDelegate : public TypedServerRequestDelegate<bool> {
 public:
  explicit AssetUploadDelegate(URLRequest request) : mRequest(std::move(request)) {}
  std::optional<URLRequest> createRequest(Error*) override { return mRequest; }
  bool handleStatus(int statusCode) override { return statusCode >= 200 && statusCode < 300; }
  std::optional<bool> translateBody(const QByteArray&, Error*) override { return true; }

 private:
  URLRequest mRequest;
};

}  // namespace

std::shared_ptr<AssetCollector> AssetCollector::create(ReportDevicePtr device, std::shared_ptr<ReportDeviceIO> io,
                                                       std::shared_ptr<UploadSettingsSource> settings) {
  return std::shared_ptr<AssetCollector>(new AssetCollector(std::move(device), std::move(io), std::move(settings)));
}

QString AssetCollector::uploadName(const QString& path, const QDateTime& time) {
  const QFileInfo info(path);
  return QStringLiteral("%1-%2.%3")
      .arg(info.completeBaseName(), time.toString(QStringLiteral("[yyyy-MM-dd]HH.mm.ss")), info.suffix());
}

void AssetCollector::collectAssets(std::function<void()> finished) {
  if (!finished) finished = [] {};
  if (!mDevice || !mDevice->isMountPointConnected()) {
    DLOG_WARN("Tried to collect assets on a device that isn't connected.");
    finished();
    return;
  }
  DLOG_INFO("Getting sync upload settings");
  auto self = shared_from_this();
  mSettings->getConsentedUnitUploadSettings(
      mDevice->unitID(), false,
      [self, finished](const QList<AssetUploadSetting>& settings, const std::optional<Error>& error) {
        if (error) {
          DLOG_ERROR("Error getting unit upload settings. {}", error->localizedDescription());
          finished();
          return;
        }
        platform::dispatchGlobal([self, settings, finished] {
          self->collect(settings);
          finished();
        });
      });
}

void AssetCollector::collect(const QList<AssetUploadSetting>& settings) {
  for (const AssetUploadSetting& entry : settings) {
    if (mIsCanceled) return;
    DLOG_INFO("Looking for {} assets...", entry.dataTypeName);
    const auto files = findAssetFiles(entry);
    if (files && !files->isEmpty()) {
      DLOG_INFO("Collecting {} assets.", entry.dataTypeName);
      readAndSendAsset(entry, *files);
    }
  }
}

std::optional<QStringList> AssetCollector::findAssetFiles(const AssetUploadSetting& entry) {
  QList<DeviceDataType> kept;
  const DataTypesByName types = mDevice->nameToDataTypes();
  if (types.contains(entry.dataTypeName)) {
    const QList<DeviceDataType> declared = types.value(entry.dataTypeName).files();
    for (const DeviceDataType& file : declared) {
      if (file.fileBase().isEmpty() && file.fileExtension().isEmpty()) {
        DLOG_INFO("Invalid data type {} from device [{}]: {}", entry.dataTypeName, mDevice->unitID(),
                  file.description());
        return std::nullopt;
      }
      if (file.transferDirection() == kTransferDirectionInputOutput ||
          file.transferDirection() == kTransferDirectionOutput)
        kept << file;
    }
  }
  if (kept.isEmpty()) kept = entry.expectedSources;
  Error error;
  return mIO->getInternalFilesMatchingDataTypes(kept, *mDevice, &error);
}

void AssetCollector::readAndSendAsset(const AssetUploadSetting& entry, const QStringList& files) {
  for (const QString& path : files) {
    if (mIsCanceled) return;
    Error error;
    const auto bytes = mIO->readFileAtStorageLocation(kStorageLocationInternal, *mDevice, path, &error);
    if (!bytes) {
      DLOG_INFO("Error loading asset file [{}] on device [{}]: {}", path, mDevice->unitID(),
                error.localizedDescription());
      continue;
    }
    int delivered = 0;
    for (const AssetUploadLocation& location : entry.uploadLocations) {
      if (location.requiresAuthentication) continue;
      const QUrl url = safeURLWithString(location.url).value_or(QUrl());
      if (sendAssetToServer(*bytes, entry.dataTypeName, url, path)) {
        ++delivered;
      } else {
        DLOG_WARN("Failed to send asset {} to server.", entry.dataTypeName);
      }
    }
    if (delivered > 0 && entry.shouldDelete && !mIO->deleteFileInternal(*mDevice, path, &error))
      DLOG_INFO("Error removing asset file [{}] on device [{}]: {}", path, mDevice->unitID(),
                error.localizedDescription());
  }
}

bool AssetCollector::sendAssetToServer(const QByteArray& file, const QString& name, const QUrl& url,
                                       const QString& path) {
  if (!reporting::isAllowedUploadUrl(url)) {
    DLOG_WARN("Refusing to send asset {} to {}: uploads go over https only", name,
              url.toDisplayString(QUrl::RemoveQuery));
    return false;
  }
  URLRequest request =
      DodozeHeaders::dodozeRequestWithURL(url, URLRequest::CachePolicy::UseProtocolCachePolicy, kUploadTimeoutSeconds);
  request.setHttpMethod("POST");
  request.setValue(QStringLiteral("application/octet-stream"), QStringLiteral("Content-Type"));
  request.setValue(QString::number(mDevice->unitID()), QStringLiteral("unitId"));
  request.setValue(uploadName(path, QDateTime::currentDateTime()), QStringLiteral("fileName"));
  request.setHttpBody(file.toBase64());

  auto outcome = std::make_shared<std::promise<std::optional<Error>>>();
  auto answer = outcome->get_future();
  performTypedRequest(
      std::make_shared<AssetUploadDelegate>(request),
      [outcome](const std::optional<bool>&, const std::optional<Error>& error) { outcome->set_value(error); }, true);
  const std::optional<Error> error = answer.get();  // bounded by the request's time-out
  if (!error) {
    DLOG_INFO("Asset successfully collected: {}", path);
    return true;
  }
  DLOG_INFO("Failed to send asset [{}] to server: {}", path, error->localizedDescription());
  return false;
}
