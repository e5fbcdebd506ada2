#pragma once
// The requests and replies of consent work between the two programs, the entries of the
// service's consent cache and the cached minimum age of the add-device flow.

#include "core/Shared/Query/RecordCoding.h"
#include "core/consent/ConsentUtil.h"
#include "core/device/Capabilities.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <optional>

// The requests, SetConsentResponse and MinimumAgeCacheItem cross the IPC connection by copy,
// their fields coded in declaration order.

struct CheckConsentsRequest {
  static constexpr char kClassName[] = "CheckConsentsRequest";
  std::optional<Capabilities> capabilities;
  quint32 unitId = 0;
  bool supportsKinexa = false;
  bool supportsDriveLogs = false;
  bool cache = false;
  QList<ConsentType> consentTypes;

  bool operator==(const CheckConsentsRequest&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeOptionalRecord(s.capabilities);
    c.codeUInt32(s.unitId);
    c.codeBool(s.supportsKinexa);
    c.codeBool(s.supportsDriveLogs);
    c.codeBool(s.cache);
    record_coding::codeUnsignedArray(c, s.consentTypes);
  }
  CODED_RECORD_FROM_FIELDS(CheckConsentsRequest)
};

// The replies below cross the IPC connection by copy too (there are no remote references).
struct CheckConsentsResponse {
  static constexpr char kClassName[] = "CheckConsentsResponse";
  ConsentResult consentResult = kConsentResultNotApplicable;
  quint32 unitId = 0;

  bool operator==(const CheckConsentsResponse&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUnsignedInteger(s.consentResult);
    c.codeUInt32(s.unitId);
  }
  CODED_RECORD_FROM_FIELDS(CheckConsentsResponse)
};

struct GetConsentRequest {
  static constexpr char kClassName[] = "GetConsentRequest";
  quint32 unitId = 0;
  ConsentType consentType = kConsentTypeNone;
  bool cache = false;

  bool operator==(const GetConsentRequest&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.unitId);
    c.codeUnsignedInteger(s.consentType);
    c.codeBool(s.cache);
  }
  CODED_RECORD_FROM_FIELDS(GetConsentRequest)
};

struct GetConsentResponse {
  static constexpr char kClassName[] = "GetConsentResponse";
  ConsentType consentType = kConsentTypeNone;
  ConsentState consentState = kConsentStateUnknown;
  quint32 unitId = 0;
  std::optional<QString> cacheKey;

  bool operator==(const GetConsentResponse&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUnsignedInteger(s.consentType);
    c.codeUnsignedInteger(s.consentState);
    c.codeUInt32(s.unitId);
    record_coding::codeOptionalString(c, s.cacheKey);
  }
  CODED_RECORD_FROM_FIELDS(GetConsentResponse)
};

struct SetConsentRequest {
  static constexpr char kClassName[] = "SetConsentRequest";
  quint32 unitId = 0;
  ConsentType consentType = kConsentTypeNone;
  bool consented = false;
  QString version;
  QString localeCode;
  bool userInitiated = false;

  bool operator==(const SetConsentRequest&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.unitId);
    c.codeUnsignedInteger(s.consentType);
    c.codeBool(s.consented);
    c.codeString(s.version);
    c.codeString(s.localeCode);
    c.codeBool(s.userInitiated);
  }
  CODED_RECORD_FROM_FIELDS(SetConsentRequest)
};

struct SetConsentResponse {
  static constexpr char kClassName[] = "SetConsentResponse";
  bool success = false;
  ConsentType consentType = kConsentTypeNone;
  ConsentState consentState = kConsentStateUnknown;
  quint32 unitId = 0;
  std::optional<QString> cacheKey;

  bool operator==(const SetConsentResponse&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeBool(s.success);
    c.codeUnsignedInteger(s.consentType);
    c.codeUnsignedInteger(s.consentState);
    c.codeUInt32(s.unitId);
    record_coding::codeOptionalString(c, s.cacheKey);
  }
  CODED_RECORD_FROM_FIELDS(SetConsentResponse)
};

struct RevokeConsentRequest {
  static constexpr char kClassName[] = "RevokeConsentRequest";
  quint32 unitId = 0;
  ConsentType consentType = kConsentTypeNone;
  QString version;
  QString localeCode;
  QString userId;
  QString customerGuid;
  QString passwordCheckToken;
  bool clientInitiated = false;

  bool operator==(const RevokeConsentRequest&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.unitId);
    c.codeUnsignedInteger(s.consentType);
    c.codeString(s.version);
    c.codeString(s.localeCode);
    c.codeString(s.userId);
    c.codeString(s.customerGuid);
    c.codeString(s.passwordCheckToken);
    c.codeBool(s.clientInitiated);
  }
  CODED_RECORD_FROM_FIELDS(RevokeConsentRequest)
};

struct RefreshConsentRequest {
  static constexpr char kClassName[] = "RefreshConsentRequest";
  quint32 unitId = 0;
  ConsentType consentType = kConsentTypeNone;

  bool operator==(const RefreshConsentRequest&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.unitId);
    c.codeUnsignedInteger(s.consentType);
  }
  CODED_RECORD_FROM_FIELDS(RefreshConsentRequest)
};

struct GetConsentContentRequest {
  static constexpr char kClassName[] = "GetConsentContentRequest";
  ConsentState consentState = kConsentStateUnknown;
  ConsentType consentType = kConsentTypeNone;

  bool operator==(const GetConsentContentRequest&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUnsignedInteger(s.consentState);
    c.codeUnsignedInteger(s.consentType);
  }
  CODED_RECORD_FROM_FIELDS(GetConsentContentRequest)
};

struct ConsentCopy {
  static constexpr char kClassName[] = "ConsentCopy";
  QString body;
  QString headline;
  QString style;

  bool operator==(const ConsentCopy&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.body);
    c.codeString(s.headline);
    c.codeString(s.style);
  }
  CODED_RECORD_FROM_FIELDS(ConsentCopy)
};

struct ConsentLink {
  static constexpr char kClassName[] = "ConsentLink";
  QString text;
  QUrl url;

  bool operator==(const ConsentLink&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.text);
    std::optional<QUrl> url = s.url.isEmpty() ? std::nullopt : std::optional<QUrl>(s.url);
    c.codeURLString(url);
    if constexpr (!std::is_const_v<Self>) s.url = url.value_or(QUrl());
  }
  CODED_RECORD_FROM_FIELDS(ConsentLink)
};

struct GetConsentContentResponse {
  static constexpr char kClassName[] = "GetConsentContentResponse";
  ConsentType consentType = kConsentTypeNone;
  QList<ConsentCopy> content;
  QList<ConsentLink> links;
  QString headline;
  QString primaryResponseText;
  QString secondaryResponseText;
  QString version;
  QString localeCode;

  bool operator==(const GetConsentContentResponse&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUnsignedInteger(s.consentType);
    c.codeRecordArray(s.content);
    c.codeRecordArray(s.links);
    c.codeString(s.headline);
    c.codeString(s.primaryResponseText);
    c.codeString(s.secondaryResponseText);
    c.codeString(s.version);
    c.codeString(s.localeCode);
  }
  CODED_RECORD_FROM_FIELDS(GetConsentContentResponse)
};

// One answer of the service's consent cache; valid for a day from its creation.
class ConsentCacheItem {
 public:
  ConsentCacheItem(QString cacheKey, ConsentType type, ConsentState state,
                   const QDateTime& now = QDateTime::currentDateTimeUtc())
      : mCacheKey(std::move(cacheKey)),
        mConsentType(type),
        mConsentState(state),
        mExpirationDate(now.addSecs(kLifetimeSeconds)) {}
  static constexpr qint64 kLifetimeSeconds = 86400;  // an answer is reused for a day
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
  static constexpr char kClassName[] = "MinimumAgeCacheItem";
  qint64 minimumAge = 0;
  QDateTime cacheExpirationDate;
  bool isValid(const QDateTime& now = QDateTime::currentDateTimeUtc()) const { return now < cacheExpirationDate; }

  bool operator==(const MinimumAgeCacheItem&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeInteger(s.minimumAge);
    c.codeDate(s.cacheExpirationDate);
  }
  CODED_RECORD_FROM_FIELDS(MinimumAgeCacheItem)
};
