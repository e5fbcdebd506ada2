// Account records built from the fitness service's answers.

#include "core/Shared/Query/ServerUtil.h"
#include "core/account/Account.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

TEST(AccountRecords, FitnessAccountAndProfileFromAnswers) {
  const auto account = MutableDodozeAccount::initWithKinexaJsonResponse(
      QJsonDocument::fromJson(R"({"userProfilePk":1234,"userName":"rider","emailAddress":"r@example.com"})").object());
  EXPECT_EQ(account.userId(), QStringLiteral("1234"));
  EXPECT_EQ(account.userName(), QStringLiteral("rider"));
  EXPECT_EQ(account.type(), 0);
  EXPECT_FALSE(account.needsOAuthData());

  const KinexaProfile profile(
      QJsonDocument::fromJson(
          R"({"profileId":9,"displayName":null,"userRoles":["ROLE_WELLNESS_USER","ROLE_SOMETHING_NEW"]})")
          .object());
  EXPECT_EQ(profile.userRoles(), (QList<int>{4, 0}));
  EXPECT_FALSE(profile.displayName());  // null counts as absent
  EXPECT_EQ(profile.profileId(), QStringLiteral("9"));
  EXPECT_EQ(profile.imageUrl(),
            ServerUtil::staticCdnBaseUrl().resolved(QUrl(QStringLiteral("apps/kinexa/image/profile-pic-default.gif"))));
  EXPECT_TRUE(KinexaProfile(QJsonObject()).userRoles().isEmpty());
}

}  // namespace
