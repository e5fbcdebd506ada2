#include "core/account/Account.h"

#include "core/Shared/Query/QueryHelpers.h"
#include "core/Shared/Query/SafeJSON.h"
#include "core/Shared/Query/ServerUtil.h"

#include <QJsonArray>

MutableDodozeAccount MutableDodozeAccount::initWithKinexaJsonResponse(const QJsonObject& profile) {
  const auto pk = SafeJSON::safeIntegerForKey<qint64>(profile, QStringLiteral("userProfilePk"));
  return MutableDodozeAccount(pk ? QString::number(*pk) : QString(),
                              SafeJSON::safeStringForKey(profile, QStringLiteral("userName")).value_or(QString()),
                              SafeJSON::safeStringForKey(profile, QStringLiteral("emailAddress")).value_or(QString()),
                              0, false);
}

int KinexaProfile::getUserRole(const QString& role) {
  static const char* const kRoles[] = {"ROLE_OUTDOOR_USER", "ROLE_KINEXAUSER", "ROLE_FITNESS_USER",
                                       "ROLE_WELLNESS_USER", "ROLE_PARTIALLY_SUSPENDED"};
  for (int i = 0; i < 5; ++i) {
    if (role == QLatin1String(kRoles[i])) return i + 1;
  }
  return 0;
}

KinexaProfile::KinexaProfile(const QJsonObject& json) {
  mProfileId = SafeJSON::safeStringForKey(json, QStringLiteral("profileId"));
  if (!mProfileId) {
    if (const auto number = SafeJSON::safeIntegerForKey<qint64>(json, QStringLiteral("profileId")))
      mProfileId = QString::number(*number);
  }
  mDisplayName = SafeJSON::safeStringForKey(json, QStringLiteral("displayName"));
  mFullName = SafeJSON::safeStringForKey(json, QStringLiteral("fullName"));
  mLocation = SafeJSON::safeStringForKey(json, QStringLiteral("location"));
  for (const QJsonValue& role : json.value(QStringLiteral("userRoles")).toArray())
    mUserRoles.append(getUserRole(role.toString()));
  if (const auto url = SafeJSON::safeStringForKey(json, QStringLiteral("profileImageUrlLarge"))) mImageUrl = QUrl(*url);
  else
    mImageUrl =
        query::resolve(QStringLiteral("apps/kinexa/image/profile-pic-default.gif"), ServerUtil::staticCdnBaseUrl());
}

QImage KinexaProfile::image() const {
  std::lock_guard lock(mImageMutex);
  return mImage;
}

void KinexaProfile::setImage(const QImage& image) {
  std::lock_guard lock(mImageMutex);
  mImage = image;
}
