#pragma once
// The chart-subscription queries of the marine web service. Every request goes to the map-update
// server (ServerUtil::serverURL) with the common client headers, "Accept: application/json" and
// the JSON web token as "Authorization: Bearer <jwt>" (no Authorization header without a token,
// which the server refuses):
//
//   GetChartSubscriptionsDelegate                     GET  /api/marine/customers/<guid>/chartsubscriptions
//   GetChartSubscriptionDownloadInfoDelegate          GET  /api/marine/customers/<guid>/chartsubscriptions/<scrId>
//   GetChartSubscriptionCompressedDownloadInfoDelegate GET
//   api/marine/customers/<guid>/chartsubscriptions/<scrId>/downloadinfo
//                                                          (relative to the base URL's path)
//   GetChartSubscriptionDownloadDetailsDelegate       POST
//   /api/marine/customers/<guid>/chartsubscriptions/downloaddetails
//                                                          a JSON array of {mapId, fileName, productIdentifier}
//   GetChartSubscriptionsFprsDelegate                 GET
//   /api/marine/chartsubscriptions/fprs?family&product&region&subRegion&locale
//                                                          (items without a value left out)
//
// Values in paths are percent-encoded, so a GUID or subscription id cannot change the path. A
// body that is not JSON fails with the parser's error (an empty body included); a JSON body
// whose top level is no object gives a reply with empty lists. Tokens and GUIDs are never logged.

#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"

#include <QList>
#include <QString>
#include <optional>

namespace chart_subscriptions {
// The request with the common client headers, "Accept: application/json" and, with a token,
// "Authorization: Bearer <jwt>".
URLRequest bearerRequest(const QUrl& url, const QByteArray& method, const std::optional<QString>& jwt);
}  // namespace chart_subscriptions

// The common part: the bearer request and the reply read from the body's JSON object.
template <typename Reply>
class ChartSubscriptionQuery : public TypedServerRequestDelegate<Reply> {
 public:
  explicit ChartSubscriptionQuery(std::optional<QString> jwt) : mJwt(std::move(jwt)) {}
  const std::optional<QString>& jwt() const { return mJwt; }

  std::optional<Reply> translateBody(const QByteArray& data, Error* error) override {
    const auto document = query::parseJson(data, error, logName());
    if (!document) return std::nullopt;
    return Reply::fromJson(document->object());
  }

 protected:
  // The name in the log line of a body that does not parse (none: no line).
  virtual const char* logName() const = 0;
  // The request for the URL with the method, "Accept" and the bearer token.
  URLRequest bearerRequest(const QUrl& url, const QByteArray& method) const {
    return chart_subscriptions::bearerRequest(url, method, mJwt);
  }

 private:
  std::optional<QString> mJwt;
};

// A customer's subscriptions.
class GetChartSubscriptionsDelegate : public ChartSubscriptionQuery<GetChartSubscriptionsResponse> {
 public:
  GetChartSubscriptionsDelegate(QString customerGuid, std::optional<QString> jwt)
      : ChartSubscriptionQuery(std::move(jwt)), mGuid(std::move(customerGuid)) {}
  std::optional<URLRequest> createRequest(Error* error) override;

 protected:
  const char* logName() const override { return "GetChartSubscriptionsDelegate"; }

 private:
  QString mGuid;
};

// The per-file download information of one subscription.
class GetChartSubscriptionDownloadInfoDelegate
    : public ChartSubscriptionQuery<GetChartSubscriptionDownloadInfoResponse> {
 public:
  GetChartSubscriptionDownloadInfoDelegate(QString customerGuid, QString scrId, std::optional<QString> jwt)
      : ChartSubscriptionQuery(std::move(jwt)), mGuid(std::move(customerGuid)), mScrId(std::move(scrId)) {}
  std::optional<URLRequest> createRequest(Error* error) override;

 protected:
  const char* logName() const override { return "GetChartSubscriptionDownloadInfoDelegate"; }

 private:
  QString mGuid;
  QString mScrId;
};

// The compressed packages and manifest file of one subscription.
class GetChartSubscriptionCompressedDownloadInfoDelegate
    : public ChartSubscriptionQuery<GetChartSubscriptionCompressedDownloadInfoResponse> {
 public:
  GetChartSubscriptionCompressedDownloadInfoDelegate(QString guid, QString scrId, std::optional<QString> jwt)
      : ChartSubscriptionQuery(std::move(jwt)), mGuid(std::move(guid)), mScrId(std::move(scrId)) {}
  std::optional<URLRequest> createRequest(Error* error) override;

 protected:
  const char* logName() const override { return nullptr; }

 private:
  QString mGuid;
  QString mScrId;
};

// The download information of the tiles a card holds.
class GetChartSubscriptionDownloadDetailsDelegate
    : public ChartSubscriptionQuery<GetChartSubscriptionDownloadInfoResponse> {
 public:
  GetChartSubscriptionDownloadDetailsDelegate(QString customerGuid, QList<MapTileRequestData> mapTiles,
                                              std::optional<QString> jwt)
      : ChartSubscriptionQuery(std::move(jwt)), mGuid(std::move(customerGuid)), mMapTiles(std::move(mapTiles)) {}
  std::optional<URLRequest> createRequest(Error* error) override;

  // The JSON array the request carries.
  QByteArray body() const;

 protected:
  const char* logName() const override { return "GetChartSubscriptionDownloadDetails"; }

 private:
  QString mGuid;
  QList<MapTileRequestData> mMapTiles;
};

// Subscriptions by product family, product, region and sub-region.
class GetChartSubscriptionsFprsDelegate : public ChartSubscriptionQuery<GetChartSubscriptionsFprsResponse> {
 public:
  GetChartSubscriptionsFprsDelegate(QString family, QString product, QString region, QString subRegion, QString locale,
                                    std::optional<QString> jwt)
      : ChartSubscriptionQuery(std::move(jwt)),
        mFamily(std::move(family)),
        mProduct(std::move(product)),
        mRegion(std::move(region)),
        mSubRegion(std::move(subRegion)),
        mLocale(std::move(locale)) {}
  std::optional<URLRequest> createRequest(Error* error) override;

 protected:
  const char* logName() const override { return "GetChartSubscriptionsFprsDelegate"; }

 private:
  QString mFamily;
  QString mProduct;
  QString mRegion;
  QString mSubRegion;
  QString mLocale;
};
