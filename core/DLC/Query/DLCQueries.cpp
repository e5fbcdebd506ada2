#include "core/DLC/Query/DLCQueries.h"

#include "UtilLib/URLAdditions.h"
#include "core/DLC/DLCJson.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

namespace {

void acceptJson(URLRequest& request) {
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
}

// "lorvan/protobufapi/units/<unit>/products/<what>" followed by the encoded segments.
URLRequest serverGet(quint32 unitID, const QString& what, const QStringList& segments,
                     URLRequest::CachePolicy cachePolicy = URLRequest::CachePolicy::UseProtocolCachePolicy) {
  QString path = QStringLiteral("lorvan/protobufapi/units/%1/products/").arg(unitID) + what;
  for (const QString& segment : segments) path += QLatin1Char('/') + encodeComponent(segment);
  URLRequest request =
      DodozeHeaders::dodozeRequestWithURL(query::resolve(path, ServerUtil::serverURL()), cachePolicy, 60.0);
  acceptJson(request);
  return request;
}

std::optional<QUrl> plainURL(const QString& text) {
  if (text.isEmpty()) return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.isEmpty()) return std::nullopt;
  return url;
}

}  // namespace

QJsonObject DLCDeviceDescription::toJson() const {
  return QJsonObject{{QStringLiteral("UnitId"), qint64(unitId)},
                     {QStringLiteral("Model"), model},
                     {QStringLiteral("SerialNumber"), serialNumber},
                     {QStringLiteral("SoftwarePartNumber"), softwarePartNumber},
                     {QStringLiteral("SoftwareVersion"), softwareVersion},
                     {QStringLiteral("CurrentPartNumbers"), QJsonArray::fromStringList(currentPartNumbers)},
                     {QStringLiteral("SupportedContentTypes"), QJsonArray::fromStringList(supportedContentTypes)}};
}

// ---- content updates

DLCUpdateDelegate::DLCUpdateDelegate(DLCDeviceDescription device, QString locale, std::optional<QString> productKind)
    : mDevice(std::move(device)), mLocale(std::move(locale)), mProductKind(std::move(productKind)) {}

DLCUpdateDelegate::DLCUpdateDelegate(QUrl url, DLCDeviceDescription device)
    : mDevice(std::move(device)), mURL(std::move(url)) {}

std::optional<URLRequest> DLCUpdateDelegate::createRequest(Error* error) {
  if (!mURL) {
    QStringList segments{mLocale};
    if (mProductKind) segments.append(*mProductKind);
    return serverGet(mDevice.unitId, QStringLiteral("updates"), segments,
                     URLRequest::CachePolicy::ReloadIgnoringLocalCacheData);
  }
  if (!mURL->isValid() || mURL->host().isEmpty() || !ServerUtil::isAcceptableOverride(*mURL)) {
    const QString shown = mURL->toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    DLOG_WARN("DLCUpdateDelegate: refusing the content endpoint {}: only https (or http to this computer) is used",
              shown);
    vastelError(kVastelRequestRefusedError, QStringLiteral("The content endpoint %1 is not allowed.").arg(shown))
        .assignTo(error);
    return std::nullopt;
  }
  URLRequest request =
      DodozeHeaders::dodozeRequestWithURL(*mURL, URLRequest::CachePolicy::ReloadIgnoringLocalCacheData, 60.0);
  request.setHttpMethod("POST");
  acceptJson(request);
  request.setHttpBody(QJsonDocument(mDevice.toJson()).toJson(QJsonDocument::Compact));
  return request;
}

std::optional<MutableUpdateGroup> DLCUpdateDelegate::translateBody(const QByteArray& data, Error* error) {
  const auto answer = query::parseJsonObject(data, error);
  if (!answer) return std::nullopt;
  return updateGroupFromJson(*answer);
}

MutableUpdateGroup DLCUpdateDelegate::updateGroupFromJson(const QJsonObject& json) {
  UpdateGroup::ObjectsByKey safetyCameras;
  for (const QJsonObject& element : dlcjson::objectList(json, "SafetyCameraUpdateDetails")) {
    const SafetyCameraUpdate update = SafetyCameraUpdate::fromJson(element);
    safetyCameras.insert(AnyUpdateKey(update.updateKey()), QVariant::fromValue(update));
  }
  UpdateGroup::ObjectsByKey contents;
  for (const QJsonObject& details : dlcjson::objectList(json, "DlcUpdateDetails")) {
    QList<DLCContent> files;
    for (const QJsonObject& download : dlcjson::objectList(details, "Downloads")) {
      const QString downloadKey = dlcjson::text(download, "DownloadKey");
      if (downloadKey.isNull()) {
        DLOG_WARN("Could not get download ID for the dlc content. Ignoring...");
        continue;
      }
      const auto url = plainURL(dlcjson::text(download, "DownloadUrl"));
      if (!url) {
        DLOG_WARN("Could not get determine URL for the dlc update {}. Ignoring...", downloadKey);
        continue;
      }
      files.append(DLCContent(url, downloadKey, dlcjson::uint64(download, "SizeInBytes"),
                              dlcjson::stringList(download, "DataTypes").value_or(QStringList()),
                              dlcjson::text(download, "Md5")));
    }
    const QString eula = dlcjson::text(details, "EulaUrl");
    const GeneralDLCUpdate update(GenericUpdateKey(QUuid::createUuid().toString(QUuid::WithoutBraces), kUpdateTypeDLC),
                                  files, eula.isNull() ? std::nullopt : safeURLWithString(eula));
    contents.insert(AnyUpdateKey(update.updateKey()), QVariant::fromValue(update));
  }
  MutableUpdateGroup group;
  group.setSafetyCameraUpdates(safetyCameras);
  group.setDlcUpdates(contents);
  return group;
}

// ---- download details

std::optional<URLRequest> DlcDownloadDetailsDelegate::createRequest(Error*) {
  QStringList parts;
  for (const QString& part : mPartNumbers) parts.append(encodeComponent(part));
  const QString path = QStringLiteral("lorvan/protobufApi/units/%1/products/").arg(mUnitID) +
                       parts.join(QLatin1Char(',')) + QStringLiteral("/download/") + encodeComponent(mLocale) +
                       QLatin1Char('/') + encodeComponent(mProductKind.value_or(QString()));
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(query::resolve(path, ServerUtil::serverURL()));
  acceptJson(request);
  return request;
}

std::optional<DlcDownloadDetailsResponse> DlcDownloadDetailsDelegate::translateBody(const QByteArray& data,
                                                                                    Error* error) {
  if (data.isEmpty()) {
    DLOG_ERROR("There is nothing to deserialize");
    return std::nullopt;
  }
  const auto answer = query::parseJsonObject(data, error);
  if (!answer) return std::nullopt;
  return DlcDownloadDetailsResponse::fromJson(*answer);
}

// ---- compatible products

std::optional<URLRequest> GetUnitCompatibleProductsDelegate::createRequest(Error*) {
  QStringList segments{mLocale};
  if (mProductKind) segments.append(*mProductKind);
  URLRequest request = serverGet(mUnitID, QStringLiteral("compatible"), segments);
  request.setValue(QStringLiteral("OSTREL"), QStringLiteral("X-dodoze-client-id"));
  return request;
}

std::optional<QList<DLCProduct>> GetUnitCompatibleProductsDelegate::translateBody(const QByteArray& data,
                                                                                  Error* error) {
  const auto answer = query::parseJsonObject(data, error, "GetUnitCompatibleProductsDelegate");
  if (!answer) return std::nullopt;
  const QJsonValue products = answer->value(QStringLiteral("Products"));
  if (!products.isArray()) {
    DLOG_ERROR("GetUnitCompatibleProductsDelegate: Error translating details");
    return std::nullopt;
  }
  const qint64 wanted = mProductKind == QLatin1String(kDLCProductKindSafetyCamera)
                            ? DLCProduct::kProductTypeSafetyCamera
                            : DLCProduct::kProductTypeTraffic;
  QList<DLCProduct> out;
  const QJsonArray list = products.toArray();
  for (qsizetype index = 0; index < list.size(); ++index) {
    if (!list.at(index).isObject()) {
      DLOG_WARN("GetUnitCompatibleProductsDelegate: product {} is no JSON object. Ignoring...", index);
      continue;
    }
    DLCProduct product = DLCProduct::fromJson(list.at(index).toObject());
    if (product.productType() != wanted) continue;
    if (wanted == DLCProduct::kProductTypeTraffic) product.setProductID(index);
    out.append(product);
  }
  return out;
}

// ---- products bound to a device

std::optional<DlcProductsResponse> DlcProductsResponse::fromJson(const QJsonObject& json) {
  DlcProductsResponse response;
  for (const QJsonValue& element : json.value(QStringLiteral("SafetyCamerasSubscriptions")).toArray()) {
    if (!element.isObject()) {
      DLOG_WARN("A safety-camera subscription of the device's products is no JSON object");
      return std::nullopt;
    }
    response.mSafetyCameraSubscriptions.append(SafetyCameraSubscriptionStatus::fromJson(element.toObject()));
  }
  const auto readProducts = [](const QJsonValue& list, QList<StoreProduct>& out) {
    for (const QJsonValue& element : list.toArray()) {
      if (!element.isObject()) {
        DLOG_WARN("A product of the device's products is no JSON object");
        return false;
      }
      const QJsonObject product = element.toObject();
      out.append(StoreProduct(dlcjson::text(product, "Name"), dlcjson::text(product, "PartNumber"),
                              dlcjson::text(product, "Description"), quint64(dlcjson::int64(product, "ProductType"))));
    }
    return true;
  };
  if (!readProducts(json.value(QStringLiteral("TrafficSubscriptions")), response.mTrafficSubscriptions) ||
      !readProducts(json.value(QStringLiteral("DownloadableContents")), response.mDownloadableContent))
    return std::nullopt;
  return response;
}

std::optional<URLRequest> GetUnitDLCProductsDelegate::createRequest(Error*) {
  return serverGet(mUnitID, QStringLiteral("associated"), {mLocale, mProductKind.value_or(QString())});
}

std::optional<DlcProductsResponse> GetUnitDLCProductsDelegate::translateBody(const QByteArray& data, Error* error) {
  if (data.isEmpty()) {
    DLOG_ERROR("GetUnitDLCProductsDelegate: There is nothing to deserialize");
    return std::nullopt;
  }
  const auto answer = query::parseJsonObject(data, error, "GetUnitDLCProductsDelegate");
  if (!answer) return std::nullopt;
  return DlcProductsResponse::fromJson(*answer);
}
