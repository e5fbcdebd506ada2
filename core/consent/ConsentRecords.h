#pragma once
// The requests and replies of consent work between the two programs, the entries of the
// service's consent cache and the cached minimum age of the add-device flow.

#include "core/consent/ConsentUtil.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <optional>

struct CheckConsentsRequest {
  // The device's capabilities travel with the request once the capabilities record exists
  // on this side of the connection; the checks read only the fields below.
  quint32 unitId = 0;
  bool supportsKinexa = false;
  bool supportsDriveLogs = false;
  bool cache = false;
  QList<ConsentType> consentTypes;
};

struct CheckConsentsResponse {
  ConsentResult consentResult = kConsentResultNotApplicable;
  quint32 unitId = 0;
};

struct GetConsentRequest {
  quint32 unitId = 0;
  ConsentType consentType = kConsentTypeNone;
  bool cache = false;
};

struct GetConsentResponse {
  ConsentType consentType = kConsentTypeNone;
  ConsentState consentState = kConsentStateUnknown;
  quint32 unitId = 0;
  std::optional<QString> cacheKey;
};

struct SetConsentRequest {
  quint32 unitId = 0;
  ConsentType consentType = kConsentTypeNone;
  bool consented = false;
  QString version;
  QString localeCode;
  bool userInitiated = false;
};

struct SetConsentResponse {
  bool success = false;
  ConsentType consentType = kConsentTypeNone;
  ConsentState consentState = kConsentStateUnknown;
  quint32 unitId = 0;
  std::optional<QString> cacheKey;
};

struct RevokeConsentRequest {
  quint32 unitId = 0;
  ConsentType consentType = kConsentTypeNone;
  QString version;
  QString localeCode;
  QString userId;
  QString customerGuid;
  QString passwordCheckToken;
  bool clientInitiated = false;
};

struct RefreshConsentRequest {
  quint32 unitId = 0;
  ConsentType consentType = kConsentTypeNone;
};

struct GetConsentContentRequest {
  ConsentState consentState = kConsentStateUnknown;
  ConsentType consentType = kConsentTypeNone;
};

struct ConsentCopy {
  QString body;
  QString headline;
  QString style;
};

struct ConsentLink {
  QString text;
  QUrl url;
};

struct GetConsentContentResponse {
  ConsentType consentType = kConsentTypeNone;
  QList<ConsentCopy> content;
  QList<ConsentLink> links;
  QString headline;
  QString primaryResponseText;
  QString secondaryResponseText;
  QString version;
  QString localeCode;
};

// One answer of the service's consent cache; valid for a day from its creation.
class ConsentCacheItem {
 public:
  ConsentCacheItem(QString cacheKey, ConsentType type, ConsentState state,
                   const QDateTime& now = QDateTime::currentDateTimeUtc())
      : mCacheKey(std::move(cacheKey)), mConsentType(type), mConsentState(state), mExpirationDate(now.addSecs(86400)) {}
  const QString& cacheKey() const { return mCacheKey; }
  ConsentType consentType() const { return mConsentType; }
  ConsentState consentState() const { return mConsentState; }
  const QDateTime& expirationDate() const { return mExpirationDate; }
  bool isValid(const QDateTime& now = QDateTime::currentDateTimeUtc()) const { return now < mExpirationDate; }

 private:
  QString mCacheKey;
  ConsentType mConsentType;
  ConsentState mConsentState;
  QDateTime mExpirationDate;
};

// The minimum age of a fitness-service profile, cached for a week by the add-device flow.
struct MinimumAgeCacheItem {
  qint64 minimumAge = 0;
  QDateTime cacheExpirationDate;
  bool isValid(const QDateTime& now = QDateTime::currentDateTimeUtc()) const { return now < cacheExpirationDate; }
};
