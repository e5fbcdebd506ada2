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

#include "core/Shared/Query/ServerRequest.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"

#include <QList>
#include <QString>
#include <optional>

// The common part: the bearer request and the reply's JSON object.
class ChartSubscriptionQuery : public ServerRequestDelegate {
 public:
  explicit ChartSubscriptionQuery(std::optional<QString> jwt) : mJwt(std::move(jwt)) {}
  const std::optional<QString>& jwt() const { return mJwt; }

 protected:
  // The request for the URL, with the method and the headers above.
  URLRequest bearerRequest(const QUrl& url, const QByteArray& method) const;
  // The body's top-level object (empty for another JSON value); nothing with the parser's error.
  // `logName` names the query in the log line of a body that does not parse (none: no line).
  static std::optional<QJsonObject> replyObject(const QByteArray& data, Error* error, const char* logName);

 private:
  std::optional<QString> mJwt;
};

// A customer's subscriptions: a GetChartSubscriptionsResponse.
class GetChartSubscriptionsDelegate : public ChartSubscriptionQuery {
 public:
  GetChartSubscriptionsDelegate(QString customerGuid, std::optional<QString> jwt)
      : ChartSubscriptionQuery(std::move(jwt)), mGuid(std::move(customerGuid)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::any translate(const QByteArray& data, Error* error) override;

 private:
  QString mGuid;
};

// The per-file download information of one subscription: a GetChartSubscriptionDownloadInfoResponse.
class GetChartSubscriptionDownloadInfoDelegate : public ChartSubscriptionQuery {
 public:
  GetChartSubscriptionDownloadInfoDelegate(QString customerGuid, QString scrId, std::optional<QString> jwt)
      : ChartSubscriptionQuery(std::move(jwt)), mGuid(std::move(customerGuid)), mScrId(std::move(scrId)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::any translate(const QByteArray& data, Error* error) override;

 private:
  QString mGuid;
  QString mScrId;
};

// The compressed packages and manifest file of one subscription: a
// GetChartSubscriptionCompressedDownloadInfoResponse.
class GetChartSubscriptionCompressedDownloadInfoDelegate : public ChartSubscriptionQuery {
 public:
  GetChartSubscriptionCompressedDownloadInfoDelegate(QString guid, QString scrId, std::optional<QString> jwt)
      : ChartSubscriptionQuery(std::move(jwt)), mGuid(std::move(guid)), mScrId(std::move(scrId)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::any translate(const QByteArray& data, Error* error) override;

 private:
  QString mGuid;
  QString mScrId;
};

// The download information of the tiles a card holds: a GetChartSubscriptionDownloadInfoResponse.
class GetChartSubscriptionDownloadDetailsDelegate : public ChartSubscriptionQuery {
 public:
  GetChartSubscriptionDownloadDetailsDelegate(QString customerGuid, QList<MapTileRequestData> mapTiles,
                                              std::optional<QString> jwt)
      : ChartSubscriptionQuery(std::move(jwt)), mGuid(std::move(customerGuid)), mMapTiles(std::move(mapTiles)) {}
  std::optional<URLRequest> createRequest(Error* error) override;
  std::any translate(const QByteArray& data, Error* error) override;

  // The JSON array the request carries.
  QByteArray body() const;

 private:
  QString mGuid;
  QList<MapTileRequestData> mMapTiles;
};

// Subscriptions by product family, product, region and sub-region: a GetChartSubscriptionsFprsResponse.
class GetChartSubscriptionsFprsDelegate : public ChartSubscriptionQuery {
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
  std::any translate(const QByteArray& data, Error* error) override;

 private:
  QString mFamily;
  QString mProduct;
  QString mRegion;
  QString mSubRegion;
  QString mLocale;
};
