#pragma once
// The user's fitness-service account (DodozeAccount / MutableDodozeAccount) with the service's
// public profile (KinexaProfile) and the customer record of the shop pages. The shop account
// and the records of the account calls are in core/account/AccountRecords.h (generated from
// core/IPC/areas/Account.ipc).

#include "core/account/AccountRecords.h"

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <memory>
#include <mutex>
#include <optional>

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
