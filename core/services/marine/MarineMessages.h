#pragma once
// The requests with which the user-interface program asks the service's marine service for
// charts, and the service's answers. Each crosses the IPC connection by copy, its fields written
// in the order declared. Requests are filled by the user-interface program; responses are made
// by the service.

#include "core/Shared/Query/CustomerAccountStatus.h"
#include "core/account/Account.h"
#include "core/updates/marine/ChartRecords.h"

#include <QDateTime>
#include <QList>
#include <optional>

// A request with one customer GUID, answered from the cache when `cache` is set.
class ChartsForCustomerRequest {
 public:
  static constexpr char kClassName[] = "ChartsForCustomerRequest";

  ChartsForCustomerRequest() = default;
  ChartsForCustomerRequest(QString customerGuid, QString locale, bool cache)
      : mCustomerGuid(std::move(customerGuid)), mLocale(std::move(locale)), mCache(cache) {}

  const QString& customerGuid() const { return mCustomerGuid; }
  void setCustomerGuid(const QString& v) { mCustomerGuid = v; }
  const QString& locale() const { return mLocale; }
  void setLocale(const QString& v) { mLocale = v; }
  bool cache() const { return mCache; }
  void setCache(bool v) { mCache = v; }
  bool operator==(const ChartsForCustomerRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mCustomerGuid);
    c.codeString(s.mLocale);
    c.codeBool(s.mCache);
  }
  CODED_RECORD_FROM_FIELDS(ChartsForCustomerRequest)

 private:
  QString mCustomerGuid;
  QString mLocale;
  bool mCache = false;
};

class ChartsForCustomerResponse {
 public:
  static constexpr char kClassName[] = "ChartsForCustomerResponse";

  ChartsForCustomerResponse() = default;
  ChartsForCustomerResponse(QList<Chart> charts, CustomerAccountStatus accountStatus, QString customerGuid,
                            QString locale, std::optional<QDateTime> utcTimestamp)
      : mCharts(std::move(charts)),
        mAccountStatus(accountStatus),
        mCustomerGuid(std::move(customerGuid)),
        mLocale(std::move(locale)),
        mUtcTimestamp(std::move(utcTimestamp)) {}

  const QList<Chart>& charts() const { return mCharts; }
  const CustomerAccountStatus& accountStatus() const { return mAccountStatus; }
  const QString& customerGuid() const { return mCustomerGuid; }
  const QString& locale() const { return mLocale; }
  // The server time of the answer (shown as the time of the last check).
  const std::optional<QDateTime>& utcTimestamp() const { return mUtcTimestamp; }
  bool operator==(const ChartsForCustomerResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mCharts);
    c.codeRecord(s.mAccountStatus);
    c.codeString(s.mCustomerGuid);
    c.codeString(s.mLocale);
    mapcoding::codeOptionalDate(c, s.mUtcTimestamp);
  }
  CODED_RECORD_FROM_FIELDS(ChartsForCustomerResponse)

 private:
  QList<Chart> mCharts;
  CustomerAccountStatus mAccountStatus;
  QString mCustomerGuid;
  QString mLocale;
  std::optional<QDateTime> mUtcTimestamp;
};

class ChartManifestRequest {
 public:
  static constexpr char kClassName[] = "ChartManifestRequest";

  ChartManifestRequest() = default;
  ChartManifestRequest(QString customerGuid, QString regionId, QString locale, bool cache)
      : mCustomerGuid(std::move(customerGuid)),
        mRegionId(std::move(regionId)),
        mLocale(std::move(locale)),
        mCache(cache) {}

  const QString& customerGuid() const { return mCustomerGuid; }
  void setCustomerGuid(const QString& v) { mCustomerGuid = v; }
  const QString& regionId() const { return mRegionId; }
  void setRegionId(const QString& v) { mRegionId = v; }
  const QString& locale() const { return mLocale; }
  void setLocale(const QString& v) { mLocale = v; }
  bool cache() const { return mCache; }
  void setCache(bool v) { mCache = v; }
  bool operator==(const ChartManifestRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mCustomerGuid);
    c.codeString(s.mRegionId);
    c.codeString(s.mLocale);
    c.codeBool(s.mCache);
  }
  CODED_RECORD_FROM_FIELDS(ChartManifestRequest)

 private:
  QString mCustomerGuid;
  QString mRegionId;
  QString mLocale;
  bool mCache = false;
};

class ChartManifestResponse {
 public:
  static constexpr char kClassName[] = "ChartManifestResponse";

  ChartManifestResponse() = default;
  ChartManifestResponse(QList<ChartImage> chartImages, QString customerGuid, QString regionId)
      : mChartImages(std::move(chartImages)), mCustomerGuid(std::move(customerGuid)), mRegionId(std::move(regionId)) {}

  const QList<ChartImage>& chartImages() const { return mChartImages; }
  const QString& customerGuid() const { return mCustomerGuid; }
  const QString& regionId() const { return mRegionId; }
  bool operator==(const ChartManifestResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecordArray(s.mChartImages);
    c.codeString(s.mCustomerGuid);
    c.codeString(s.mRegionId);
  }
  CODED_RECORD_FROM_FIELDS(ChartManifestResponse)

 private:
  QList<ChartImage> mChartImages;
  QString mCustomerGuid;
  QString mRegionId;
};

// Starts a chart install on a card. `installPath` is a write target: the service accepts it
// only as the root of a removable volume it detected.
class ChartInstallRequest {
 public:
  static constexpr char kClassName[] = "ChartInstallRequest";

  ChartInstallRequest() = default;
  ChartInstallRequest(Account account, Chart chart, QList<ChartImage> chartImages, QString installPath,
                      bool allowSupMapOverwrite)
      : mAccount(std::move(account)),
        mChart(std::move(chart)),
        mChartImages(std::move(chartImages)),
        mInstallPath(std::move(installPath)),
        mAllowSupMapOverwrite(allowSupMapOverwrite) {}

  const Account& account() const { return mAccount; }
  void setAccount(const Account& v) { mAccount = v; }
  const Chart& chart() const { return mChart; }
  void setChart(const Chart& v) { mChart = v; }
  const QList<ChartImage>& chartImages() const { return mChartImages; }
  void setChartImages(const QList<ChartImage>& v) { mChartImages = v; }
  const QString& installPath() const { return mInstallPath; }
  void setInstallPath(const QString& v) { mInstallPath = v; }
  bool allowSupMapOverwrite() const { return mAllowSupMapOverwrite; }
  void setAllowSupMapOverwrite(bool v) { mAllowSupMapOverwrite = v; }
  bool operator==(const ChartInstallRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeRecord(s.mAccount);
    c.codeRecord(s.mChart);
    c.codeRecordArray(s.mChartImages);
    c.codeString(s.mInstallPath);
    c.codeBool(s.mAllowSupMapOverwrite);
  }
  CODED_RECORD_FROM_FIELDS(ChartInstallRequest)

 private:
  Account mAccount;
  Chart mChart;
  QList<ChartImage> mChartImages;
  QString mInstallPath;
  bool mAllowSupMapOverwrite = false;
};

class ChartInstallResponse {
 public:
  static constexpr char kClassName[] = "ChartInstallResponse";

  ChartInstallResponse() = default;
  explicit ChartInstallResponse(QString productName) : mProductName(std::move(productName)) {}

  const QString& productName() const { return mProductName; }
  bool operator==(const ChartInstallResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mProductName);
  }
  CODED_RECORD_FROM_FIELDS(ChartInstallResponse)

 private:
  QString mProductName;
};

class RedeemChartUpdateRequest {
 public:
  static constexpr char kClassName[] = "RedeemChartUpdateRequest";

  RedeemChartUpdateRequest() = default;
  RedeemChartUpdateRequest(QString customerGuid, QString downloadPartNumber)
      : mCustomerGuid(std::move(customerGuid)), mDownloadPartNumber(std::move(downloadPartNumber)) {}

  const QString& customerGuid() const { return mCustomerGuid; }
  void setCustomerGuid(const QString& v) { mCustomerGuid = v; }
  const QString& downloadPartNumber() const { return mDownloadPartNumber; }
  void setDownloadPartNumber(const QString& v) { mDownloadPartNumber = v; }
  bool operator==(const RedeemChartUpdateRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mCustomerGuid);
    c.codeString(s.mDownloadPartNumber);
  }
  CODED_RECORD_FROM_FIELDS(RedeemChartUpdateRequest)

 private:
  QString mCustomerGuid;
  QString mDownloadPartNumber;
};

class RedeemChartUpdateResponse {
 public:
  static constexpr char kClassName[] = "RedeemChartUpdateResponse";

  RedeemChartUpdateResponse() = default;
  // The status is the chart's redeem status, 0 without a chart.
  RedeemChartUpdateResponse(std::optional<Chart> chart, QString customerGuid)
      : mChart(std::move(chart)),
        mCustomerGuid(std::move(customerGuid)),
        mStatus(mChart ? mChart->redeemStatus() : 0) {}

  const std::optional<Chart>& chart() const { return mChart; }
  const QString& customerGuid() const { return mCustomerGuid; }
  quint64 status() const { return mStatus; }
  bool operator==(const RedeemChartUpdateResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeOptionalRecord(s.mChart);
    c.codeString(s.mCustomerGuid);
    c.codeUint64(s.mStatus);
  }
  CODED_RECORD_FROM_FIELDS(RedeemChartUpdateResponse)

 private:
  std::optional<Chart> mChart;
  QString mCustomerGuid;
  quint64 mStatus = 0;
};

class SellableChartRegionForOrderRequest {
 public:
  static constexpr char kClassName[] = "SellableChartRegionForOrderRequest";

  SellableChartRegionForOrderRequest() = default;
  explicit SellableChartRegionForOrderRequest(QString orderId) : mOrderId(std::move(orderId)) {}

  const QString& orderId() const { return mOrderId; }
  void setOrderId(const QString& v) { mOrderId = v; }
  bool operator==(const SellableChartRegionForOrderRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mOrderId);
  }
  CODED_RECORD_FROM_FIELDS(SellableChartRegionForOrderRequest)

 private:
  QString mOrderId;
};

// Order status: 0 none, 1 complete, 2 pending.
class SellableChartRegionForOrderResponse {
 public:
  static constexpr char kClassName[] = "SellableChartRegionForOrderResponse";

  SellableChartRegionForOrderResponse() = default;
  SellableChartRegionForOrderResponse(QString orderId, QString sellableChartRegionId, quint64 orderStatusCode)
      : mOrderId(std::move(orderId)),
        mSellableChartRegionId(std::move(sellableChartRegionId)),
        mOrderStatusCode(orderStatusCode) {}
  // "Complete" 1, "Pending" 2, anything else 0 (exact).
  static quint64 parseOrderStatus(const QString& text);

  const QString& orderId() const { return mOrderId; }
  const QString& sellableChartRegionId() const { return mSellableChartRegionId; }
  quint64 orderStatusCode() const { return mOrderStatusCode; }
  bool operator==(const SellableChartRegionForOrderResponse&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mOrderId);
    c.codeString(s.mSellableChartRegionId);
    c.codeUint64(s.mOrderStatusCode);
  }
  CODED_RECORD_FROM_FIELDS(SellableChartRegionForOrderResponse)

 private:
  QString mOrderId;
  QString mSellableChartRegionId;
  quint64 mOrderStatusCode = 0;
};

class ClearCacheRequest {
 public:
  static constexpr char kClassName[] = "ClearCacheRequest";

  ClearCacheRequest() = default;
  explicit ClearCacheRequest(QString customerGuid) : mCustomerGuid(std::move(customerGuid)) {}

  const QString& customerGuid() const { return mCustomerGuid; }
  void setCustomerGuid(const QString& v) { mCustomerGuid = v; }
  bool operator==(const ClearCacheRequest&) const = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mCustomerGuid);
  }
  CODED_RECORD_FROM_FIELDS(ClearCacheRequest)

 private:
  QString mCustomerGuid;
};

// Registers every marine record and message with the coder (idempotent).
void registerMarineRecordClasses();
