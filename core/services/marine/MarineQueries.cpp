#include "core/services/marine/MarineQueries.h"

#include "core/Shared/Query/DeviceImageDownload.h"
#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/updates/marine/MarineJson.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

#include <QJsonArray>
#include <QThreadPool>
#include <QUrl>

using marine_json::stringForKey;

namespace {

QString underScored(const std::optional<QString>& locale) {
  return LocaleHelper::underScored(locale).value_or(QString());
}

// The top-level object of a body, or nothing (with the parser's error passed on and the
// "<prefix>: Error deserializing JSON object" line) when it is not JSON.
std::optional<QJsonObject> replyObject(const QByteArray& data, Error* error, const char* prefix) {
  const auto document = query::parseJson(data, error, prefix);
  if (!document) return std::nullopt;
  return document->object();
}

std::optional<QJsonObject> objectValue(const QJsonObject& json, const QString& key) {
  const QJsonValue value = json.value(key);
  if (!value.isObject()) return std::nullopt;
  return value.toObject();
}

}  // namespace

std::optional<URLRequest> MarineJsonDelegate::createRequest(Error*) {
  return query::jsonPost(QStringLiteral("MapUpdateService/Marine/") + endpoint(), body());
}

// --- chart-card products and registration

QmvProductsDelegate::QmvProductsDelegate(QString qmvEncodedString)
    : QmvProductsDelegate(std::move(qmvEncodedString), ServerUtil::composeLocaleForServer()) {}

QJsonObject QmvProductsDelegate::body() const {
  return {{QStringLiteral("qmv"), mQmvEncodedString}, {QStringLiteral("locale"), mLocale}};
}

std::optional<QmvProduct> QmvProductsDelegate::translateTypedResponse(const HTTPURLResponse&, const QByteArray& data,
                                                                      Error* error) {
  if (data.isEmpty()) return {};
  const auto reply = replyObject(data, error, "QmvProductsDelegate");
  if (!reply) return {};
  return QmvProduct::fromJson(objectValue(*reply, QStringLiteral("Product")), mQmvEncodedString);
}

QJsonObject RegisterCardToCustomerDelegate::body() const {
  return {{QStringLiteral("CustomerGuid"), mCustomerGuid},
          {QStringLiteral("Qmvs"), QJsonArray::fromStringList(mQmvCodes)}};
}

std::optional<QList<CardRegistration>> RegisterCardToCustomerDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                                              const QByteArray& data,
                                                                                              Error* error) {
  if (data.isEmpty()) return {};
  const auto reply = replyObject(data, error, "RegisterCardToCustomerDelegate");
  if (!reply) return {};
  QList<CardRegistration> registrations;
  for (const QJsonObject& entry : marine_json::objectsForKey(*reply, QStringLiteral("CardRegistrations")))
    registrations.append(CardRegistration::fromJson(entry));
  if (registrations.isEmpty()) return {};
  return registrations;
}

// --- devices

QJsonObject RegisterDevicesToCustomerDelegate::body() const {
  QJsonArray ids;
  for (const quint32 id : mUnitIds) ids.append(qint64(id));
  return {{QStringLiteral("CustomerGuid"), mCustomerGuid}, {QStringLiteral("UnitIds"), ids}};
}

std::optional<RegisterDeviceResponse> RegisterDevicesToCustomerDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                                                const QByteArray& data,
                                                                                                Error* error) {
  if (data.isEmpty()) return {};
  const auto reply = replyObject(data, error, "RegisterDevicesToCustomerDelegate");
  if (!reply) return {};
  QList<MarineDevice> devices;
  for (const QJsonValue& entry : reply->value(QStringLiteral("DeviceRegistrations")).toArray()) {
    const auto device =
        MarineDevice::fromJson(entry.isObject() ? std::optional<QJsonObject>(entry.toObject()) : std::nullopt);
    if (!device) {
      DLOG_WARN("RegisterDevicesToCustomerDelegate: Invalid device registration. Discarding...");
      continue;
    }
    devices.append(*device);
  }
  return RegisterDeviceResponse(devices, mCustomerGuid, mUnitIds);
}

QJsonObject RegisteredDevicesForCustomerDelegate::body() const {
  return {{QStringLiteral("CustomerGuid"), mCustomerGuid}, {QStringLiteral("Locale"), underScored(mLocale)}};
}

std::optional<RegisteredMarineDevices> RegisteredDevicesForCustomerDelegate::translateBody(const QByteArray& data,
                                                                                           Error* error) {
  if (data.isEmpty()) return std::nullopt;
  const auto reply = replyObject(data, error, "RegisteredDevicesForCustomerDelegate");
  if (!reply) return std::nullopt;
  RegisteredMarineDevices result;
  for (const QJsonObject& category : marine_json::objectsForKey(*reply, QStringLiteral("DeviceCategories"))) {
    const QString categoryName = stringForKey(category, QStringLiteral("CategoryName"));
    if (categoryName.isNull()) continue;
    QMap<QString, QList<MarineDeviceAccessoryItem>> models;
    for (const QJsonObject& device : marine_json::objectsForKey(category, QStringLiteral("Devices"))) {
      const QString model = stringForKey(device, QStringLiteral("Model"));
      if (model.isNull()) continue;
      MarineDeviceAccessoryItem item(model, quint32(marine_json::unsignedForKey(device, QStringLiteral("UnitId"))),
                                     QImage());
      item.setGraphicUrl(marineURLFromString(stringForKey(device, QStringLiteral("GraphicUrl"))));
      models[model].append(item);
    }
    // A later category of the same name replaces an earlier one.
    result.insert(categoryName, models);
  }
  return result;
}

void RegisteredDevicesForCustomerDelegate::loadPictures(RegisteredMarineDevices devices, DelegateQueue queue,
                                                        std::function<void(RegisteredMarineDevices)> done) {
  QThreadPool::globalInstance()->start(
      [devices = std::move(devices), queue = std::move(queue), done = std::move(done)]() mutable {
        for (auto& models : devices) {
          for (auto& items : models) {
            for (MarineDeviceAccessoryItem& item : items) {
              if (!item.graphicUrl()) continue;
              Error error;
              const auto picture = DeviceImageDownload::fetch(*item.graphicUrl(), &error);
              if (!picture) {
                DLOG_WARN("RegisteredDevicesForCustomerDelegate: no picture for a {}: {}", item.deviceModel(),
                          error.localizedDescription());
                continue;
              }
              item.setImage(QImage::fromData(picture->data));
            }
          }
        }
        queue([devices = std::move(devices), done = std::move(done)]() mutable { done(std::move(devices)); });
      });
}

// --- marine software

std::optional<URLRequest> MarineSoftwareUpdateDelegate::createRequest(Error*) {
  URLRequest request =
      DodozeHeaders::dodozeRequestWithURL(query::resolve(QString::fromLatin1(kPath), ServerUtil::serverURL()));
  request.setHttpMethod("GET");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  return request;
}

std::optional<DeviceSoftwareUpdateResponse> MarineSoftwareUpdateDelegate::translateBody(const QByteArray& data,
                                                                                        Error* error) {
  if (data.isEmpty()) {
    DLOG_WARN("DeviceSoftwareUpdateResponse: no response");
    return {};
  }
  const auto reply = replyObject(data, error, "DeviceSoftwareUpdateResponse");
  if (!reply) return {};
  return DeviceSoftwareUpdateResponse::fromJson(*reply);
}

// --- charts

QJsonObject ChartsForCustomerDelegate::body() const {
  return {{QStringLiteral("CustomerGuid"), mCustomerGuid}, {QStringLiteral("Locale"), underScored(mLocale)}};
}

std::optional<ChartsForCustomerResponse> ChartsForCustomerDelegate::translateTypedResponse(
    const HTTPURLResponse& response, const QByteArray& data, Error* error) {
  if (data.isEmpty()) return {};
  const auto reply = replyObject(data, error, "ChartsForCustomerDelegate");
  if (!reply) return {};
  const auto status = objectValue(*reply, QStringLiteral("CustomerAccountStatus"));
  if (!status) {
    DLOG_ERROR("Invalid account status");
    return {};
  }
  const auto timestamp = ServerUtil::timestampForResponse(&response);
  QList<Chart> charts;
  for (const QJsonValue& element : reply->value(QStringLiteral("Charts")).toArray()) {
    const auto chart = element.isObject() ? Chart::fromJson(element.toObject(), timestamp) : std::nullopt;
    if (!chart) {
      DLOG_WARN("Invalid chart. Discarding...");
      continue;
    }
    charts.append(*chart);
  }
  return ChartsForCustomerResponse(charts, CustomerAccountStatus::fromJson(*status), mCustomerGuid,
                                   mLocale.value_or(QString()), timestamp);
}

QJsonObject DownloadManifestDelegate::body() const {
  return {{QStringLiteral("CustomerGuid"), mCustomerGuid},
          {QStringLiteral("SellableChartRegionId"), mRegionId},
          {QStringLiteral("Locale"), underScored(mLocale)}};
}

std::optional<QList<ChartImage>> DownloadManifestDelegate::translateTypedResponse(const HTTPURLResponse&,
                                                                                  const QByteArray& data,
                                                                                  Error* error) {
  if (data.isEmpty()) return {};
  const auto reply = replyObject(data, nullptr, nullptr);
  if (!reply) {
    if (error)
      *error = vastelError(kVastelInvalidJSONResponseError, QStringLiteral("DownloadManifestResponse JSON is nil"));
    return {};
  }
  // Licence agreements percent-escaped with UTF-8 (what a URL already allows is kept).
  QStringList eulas;
  for (const QString& text : marine_json::stringsForKey(*reply, QStringLiteral("EulaUrls")))
    eulas.append(QString::fromLatin1(QUrl::toPercentEncoding(text, QByteArrayLiteral(":/?#[]@!$&'()*+,;=%~"))));
  const bool supportsNMaps = marine_json::boolForKey(*reply, QStringLiteral("DoesAccountSupportNMaps"));
  const auto hostsObject = objectValue(*reply, QStringLiteral("DownloadHosts"));
  const auto hosts = hostsObject ? DownloadHosts::fromJson(*hostsObject) : std::nullopt;
  if (!hosts) {
    DLOG_WARN("Failed to parse download hosts");
    return {};
  }
  const auto sharedHosts = std::make_shared<const DownloadHosts>(*hosts);
  QList<ChartImage> images;
  for (const QJsonValue& element : reply->value(QStringLiteral("Images")).toArray()) {
    const auto image =
        element.isObject() ? ChartImage::fromJson(element.toObject(), eulas, supportsNMaps, sharedHosts) : std::nullopt;
    if (!image) {
      DLOG_WARN("Invalid chart image. Ignoring...");
      continue;
    }
    images.append(*image);
  }
  return images;
}

QJsonObject RedeemFreeChartUpdateDelegate::body() const {
  return {{QStringLiteral("CustomerGuid"), mCustomerGuid}, {QStringLiteral("DownloadPartNumber"), mDownloadPartNumber}};
}

std::optional<Chart> RedeemFreeChartUpdateDelegate::translateTypedResponse(const HTTPURLResponse& response,
                                                                           const QByteArray& data, Error* error) {
  if (data.isEmpty()) return {};
  const auto reply = replyObject(data, error, "RedeemFreeChartUpdateDelegate");
  if (!reply) return {};
  const auto redeemed = objectValue(*reply, QStringLiteral("RedeemedChart"));
  if (!redeemed) return {};
  const auto chart = Chart::fromJson(*redeemed, ServerUtil::timestampForResponse(&response));
  if (!chart) return {};
  return *chart;
}

QJsonObject SellableChartRegionForOrderDelegate::body() const { return {{QStringLiteral("orderId"), mOrderId}}; }

std::optional<SellableChartRegionForOrderResponse> SellableChartRegionForOrderDelegate::translateTypedResponse(
    const HTTPURLResponse&, const QByteArray& data, Error* error) {
  if (data.isEmpty()) return {};
  const auto reply = replyObject(data, error, "SellableChartRegionForOrderDelegate");
  if (!reply) return {};
  return SellableChartRegionForOrderResponse(
      mOrderId, stringForKey(*reply, QStringLiteral("SellableChartRegionId")),
      SellableChartRegionForOrderResponse::parseOrderStatus(stringForKey(*reply, QStringLiteral("OrderStatusCode"))));
}
