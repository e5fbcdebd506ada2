#include "service/pellamService/updates/subscriptions/ChartSubscriptionQueries.h"

#include "core/Shared/Query/DodozeHeaders.h"
#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

// The base URL, or an error when there is none.
std::optional<QUrl> base(Error* error) {
  const QUrl url = ServerUtil::serverURL();
  if (url.isValid() && !url.host().isEmpty()) return url;
  serverRequestError(kServerRequestNoRequestError, QStringLiteral("There is no address of the marine web service."))
      .assignTo(error);
  return std::nullopt;
}

QString customerPath(const QString& guid) {
  return QStringLiteral("/api/marine/customers/%1/chartsubscriptions").arg(encodeComponent(guid));
}

}  // namespace

URLRequest chart_subscriptions::bearerRequest(const QUrl& url, const QByteArray& method,
                                              const std::optional<QString>& jwt) {
  URLRequest request = DodozeHeaders::dodozeRequestWithURL(url);
  request.setHttpMethod(method);
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Accept"));
  if (jwt && !jwt->isEmpty()) request.setValue(QStringLiteral("Bearer %1").arg(*jwt), QStringLiteral("Authorization"));
  return request;
}

std::optional<URLRequest> GetChartSubscriptionsDelegate::createRequest(Error* error) {
  const auto url = base(error);
  if (!url) return std::nullopt;
  return bearerRequest(query::resolve(customerPath(mGuid), *url), "GET");
}

std::optional<URLRequest> GetChartSubscriptionDownloadInfoDelegate::createRequest(Error* error) {
  const auto url = base(error);
  if (!url) return std::nullopt;
  return bearerRequest(query::resolve(customerPath(mGuid) + QLatin1Char('/') + encodeComponent(mScrId), *url), "GET");
}

std::optional<URLRequest> GetChartSubscriptionCompressedDownloadInfoDelegate::createRequest(Error* error) {
  const auto url = base(error);
  if (!url) return std::nullopt;
  // Without a leading slash: resolved below the base URL's own path.
  const QString path = QStringLiteral("api/marine/customers/%1/chartsubscriptions/%2/downloadinfo")
                           .arg(encodeComponent(mGuid), encodeComponent(mScrId));
  return bearerRequest(query::resolve(path, *url), "GET");
}

QByteArray GetChartSubscriptionDownloadDetailsDelegate::body() const {
  QJsonArray tiles;
  for (const MapTileRequestData& tile : mMapTiles) {
    tiles.append(QJsonObject{{QStringLiteral("mapId"), double(tile.mapId())},
                             {QStringLiteral("fileName"), tile.fileName()},
                             {QStringLiteral("productIdentifier"), double(tile.productIdentifier())}});
  }
  return QJsonDocument(tiles).toJson(QJsonDocument::Compact);
}

std::optional<URLRequest> GetChartSubscriptionDownloadDetailsDelegate::createRequest(Error* error) {
  const auto url = base(error);
  if (!url) return std::nullopt;
  URLRequest request =
      bearerRequest(query::resolve(customerPath(mGuid) + QStringLiteral("/downloaddetails"), *url), "POST");
  request.setValue(QStringLiteral("application/json"), QStringLiteral("Content-Type"));
  request.setHttpBody(body());
  return request;
}

std::optional<URLRequest> GetChartSubscriptionsFprsDelegate::createRequest(Error* error) {
  const auto url = base(error);
  if (!url) return std::nullopt;
  QUrl target = query::resolve(QStringLiteral("/api/marine/chartsubscriptions/fprs"), *url);
  const std::pair<const char*, const QString*> values[] = {{"family", &mFamily},
                                                           {"product", &mProduct},
                                                           {"region", &mRegion},
                                                           {"subRegion", &mSubRegion},
                                                           {"locale", &mLocale}};
  QStringList parts;
  for (const auto& [name, value] : values) {
    if (value->isEmpty()) continue;
    parts.append(QString::fromLatin1(name) + QLatin1Char('=') + encodeComponent(*value));
  }
  if (parts.isEmpty()) {
    target.setQuery(QString());
  } else {
    target.setQuery(parts.join(QLatin1Char('&')), QUrl::StrictMode);
  }
  return bearerRequest(target, "GET");
}
