#pragma once
// The user's accounts: the shop account (Account), the fitness-service account
// (DodozeAccount / MutableDodozeAccount) with the service's public profile (KinexaProfile),
// the customer record of the shop pages, and the requests and replies of the account and
// deletion-confirmation calls.

#include "core/Shared/Query/RecordCoding.h"
#include "core/consent/ConsentUtil.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

// The country chosen for the web checkout.
struct WlcCountry {
  static constexpr char kClassName[] = "WlcCountry";
  QString name;
  QString locale;
  friend bool operator==(const WlcCountry&, const WlcCountry&) = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.name);
    c.codeString(s.locale);
  }
  CODED_RECORD_FROM_FIELDS(WlcCountry)
};

// Crosses the IPC connection by copy: four objects, the absent ones as nil.
class Account {
 public:
  static constexpr char kClassName[] = "Account";
  Account() = default;
  Account(QString customerGuid, QString email, std::optional<QString> vesselName = std::nullopt,
          std::optional<WlcCountry> selectedCountry = std::nullopt)
      : mCustomerGuid(std::move(customerGuid)),
        mEmail(std::move(email)),
        mVesselName(std::move(vesselName)),
        mSelectedCountry(std::move(selectedCountry)) {}

  const QString& customerGuid() const { return mCustomerGuid; }
  const QString& email() const { return mEmail; }
  const std::optional<QString>& vesselName() const { return mVesselName; }
  const std::optional<WlcCountry>& selectedCountry() const { return mSelectedCountry; }
  friend bool operator==(const Account&, const Account&) = default;

  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeString(s.mCustomerGuid);
    c.codeString(s.mEmail);
    record_coding::codeOptionalString(c, s.mVesselName);
    c.codeOptionalRecord(s.mSelectedCountry);
  }
  CODED_RECORD_FROM_FIELDS(Account)

 private:
  QString mCustomerGuid;
  QString mEmail;
  std::optional<QString> mVesselName;
  std::optional<WlcCountry> mSelectedCountry;
};

// The requests and replies of the account calls; they cross the IPC connection by copy.
#define ACCOUNT_CALL_RECORD(Name, ...)          \
  static constexpr char kClassName[] = #Name;   \
  bool operator==(const Name&) const = default; \
  template <class Self, class C>                \
  static void codeFields(Self& s, C& c) {       \
    __VA_ARGS__;                                \
  }                                             \
  CODED_RECORD_FROM_FIELDS(Name)

struct AddAccountRequest {
  Account account;
  ACCOUNT_CALL_RECORD(AddAccountRequest, c.codeRecord(s.account))
};
struct AddAccountResponse {
  Account account;
  ACCOUNT_CALL_RECORD(AddAccountResponse, c.codeRecord(s.account))
};
struct GetAccountRequest {
  QString customerGuid;
  bool cache = false;
  ACCOUNT_CALL_RECORD(GetAccountRequest, c.codeString(s.customerGuid); c.codeBool(s.cache))
};
struct GetAccountResponse {
  Account account;
  ACCOUNT_CALL_RECORD(GetAccountResponse, c.codeRecord(s.account))
};
struct GetAllAccountsRequest {
  bool cache = false;
  ACCOUNT_CALL_RECORD(GetAllAccountsRequest, c.codeBool(s.cache))
};
struct GetAllAccountsResponse {
  QList<Account> accounts;
  ACCOUNT_CALL_RECORD(GetAllAccountsResponse, c.codeRecordArray(s.accounts))
};
struct RemoveAccountRequest {
  QString customerGuid;
  ACCOUNT_CALL_RECORD(RemoveAccountRequest, c.codeString(s.customerGuid))
};
struct RemoveAccountResponse {
  QString customerGuid;
  ACCOUNT_CALL_RECORD(RemoveAccountResponse, c.codeString(s.customerGuid))
};
#undef ACCOUNT_CALL_RECORD

class DodozeAccount {
 public:
  DodozeAccount() = default;
  DodozeAccount(QString userId, QString userName, QString email, qint32 type, bool needsOAuthData)
      : mUserId(std::move(userId)),
        mUserName(std::move(userName)),
        mEmail(std::move(email)),
        mType(type),
        mNeedsOAuthData(needsOAuthData) {}
  virtual ~DodozeAccount() = default;

  const QString& userId() const { return mUserId; }
  const QString& userName() const { return mUserName; }
  const QString& email() const { return mEmail; }
  qint32 type() const { return mType; }
  bool needsOAuthData() const { return mNeedsOAuthData; }
  friend bool operator==(const DodozeAccount&, const DodozeAccount&) = default;

 protected:
  QString mUserId;
  QString mUserName;
  QString mEmail;
  qint32 mType = 0;
  bool mNeedsOAuthData = false;
};

class MutableDodozeAccount : public DodozeAccount {
 public:
  using DodozeAccount::DodozeAccount;
  // From the fitness service's profile object: "userProfilePk", "userName", "emailAddress".
  static MutableDodozeAccount initWithKinexaJsonResponse(const QJsonObject& profile);

  void setUserId(const QString& v) { mUserId = v; }
  void setUserName(const QString& v) { mUserName = v; }
  void setEmail(const QString& v) { mEmail = v; }
  void setType(qint32 v) { mType = v; }
  void setNeedsOAuthData(bool v) { mNeedsOAuthData = v; }
};

class KinexaProfile {
 public:
  explicit KinexaProfile(const QJsonObject& json);

  static int getUserRole(const QString& role);

  const std::optional<QString>& profileId() const { return mProfileId; }
  const std::optional<QString>& displayName() const { return mDisplayName; }
  const std::optional<QString>& fullName() const { return mFullName; }
  const std::optional<QString>& location() const { return mLocation; }
  const QList<int>& userRoles() const { return mUserRoles; }
  const QUrl& imageUrl() const { return mImageUrl; }
  QImage image() const;
  void setImage(const QImage& image);

 private:
  std::optional<QString> mProfileId, mDisplayName, mFullName, mLocation;
  QList<int> mUserRoles;
  QUrl mImageUrl;
  mutable std::mutex mImageMutex;
  QImage mImage;
};

struct CustomerAccountInfo {
  QString customerGuid;
  QString localeCode;
  QString email;
};

struct ConfirmDeletionRequest {
  static constexpr char kClassName[] = "ConfirmDeletionRequest";
  quint32 unitId = 0;
  ConsentType consentType = kConsentTypeNone;
  QString userId;

  bool operator==(const ConfirmDeletionRequest&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeUInt32(s.unitId);
    c.codeUnsignedInteger(s.consentType);
    c.codeString(s.userId);
  }
  CODED_RECORD_FROM_FIELDS(ConfirmDeletionRequest)
};

struct ConfirmDeletionResponse {
  static constexpr char kClassName[] = "ConfirmDeletionResponse";
  bool success = false;
  ConsentType consentType = kConsentTypeNone;
  quint32 unitId = 0;

  bool operator==(const ConfirmDeletionResponse&) const = default;
  template <class Self, class C>
  static void codeFields(Self& s, C& c) {
    c.codeBool(s.success);
    c.codeUnsignedInteger(s.consentType);
    c.codeUInt32(s.unitId);
  }
  CODED_RECORD_FROM_FIELDS(ConfirmDeletionResponse)
};
