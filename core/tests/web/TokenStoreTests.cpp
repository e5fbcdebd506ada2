// Token records and the keychain store: archives, expiry, replacing in place, and the memory
// fall-back when no Secret Service runs.

#include "core/oauth/OAuthUtil.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/support/SessionWallet.h"
#include "tests/support/TestEnv.h"

#include <QDirIterator>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

TEST(TokenRecords, EqualityHashAndArchives) {
  const OAuthInfo a(QStringLiteral("k"), QStringLiteral("s"), std::nullopt);
  const OAuthInfo b(QStringLiteral("k"), QStringLiteral("s"), std::nullopt);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_FALSE(a == OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), QString()));
  EXPECT_EQ(OAuthInfo::fromArchive(a.archive()), a);
  EXPECT_FALSE(OAuthInfo::fromArchive("not json"));
  EXPECT_FALSE(OAuthInfo(std::nullopt, QStringLiteral("s"), std::nullopt).toToken());

  const auto reply =
      QJsonDocument::fromJson(
          R"({"access_token":"A","token_type":"Bearer","refresh_token":"R","scope":7,"customerId":"C","expires_in":100})")
          .object();
  const ServicesOAuthInfo tokens = ServicesOAuthInfo::initWithJsonResponse(reply);
  EXPECT_EQ(tokens.authorizationHeaderValue(), QStringLiteral("Bearer A"));
  EXPECT_TRUE(tokens.scope().isEmpty());  // not a string
  const double expiry = tokens.expirationTime();
  EXPECT_FALSE(tokens.hasExpired(expiry - 1));
  EXPECT_TRUE(tokens.hasExpired(expiry + 1));
  EXPECT_NEAR(expiry - tokens.lastLoginTime(), 100.0, 0.001);
  EXPECT_FALSE(tokens.accountIdleTimeExpired(tokens.lastLoginTime() + 3599));
  EXPECT_TRUE(tokens.accountIdleTimeExpired(tokens.lastLoginTime() + 3601));

  const ITServicesData data(tokens, QStringLiteral("e@x"), QStringLiteral("md"), QStringLiteral("C"));
  const auto back = ITServicesData::fromArchive(data.archive());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->oauthInfo().refreshToken(), QStringLiteral("R"));
  EXPECT_EQ(back->oauthInfo().expirationTime(), expiry);
  EXPECT_EQ(back->myDodozeId(), QStringLiteral("md"));

  const auto it = ServicesOAuthInfo::initWithKinexaToITTokenResponse(
      QJsonDocument::fromJson(R"({"accessToken":"I","tokenType":"Bearer"})").object());
  EXPECT_EQ(it.accessToken(), QStringLiteral("I"));
  EXPECT_TRUE(it.hasExpired(it.lastLoginTime() + 0.5));  // no lifetime: expired as soon as time passes
}

// A store whose writes can be made to fail, to show that a failed store keeps the old item.
class FlakyKeychain : public MemoryKeychain {
 public:
  bool failWrites = false;
  bool write(const QString& service, const QString& account, const QByteArray& data, const QString& label,
             Error* error) override {
    if (failWrites) {
      Error::errorWithDomain(QString::fromLatin1(kKeychainErrorDomain), kKeychainParamError, QStringLiteral("refused"))
          .assignTo(error);
      return false;
    }
    return MemoryKeychain::write(service, account, data, label, error);
  }
};

TEST(TokenStore, StoresReadsAndDeletesEachKind) {
  auto keychain = std::make_shared<FlakyKeychain>();
  OAuthUtil& util = OAuthUtil::sharedInstance();
  util.setKeychain(keychain);

  Error error;
  EXPECT_FALSE(util.retrieveInfoForKey(QStringLiteral("never"), &error));
  EXPECT_TRUE(error.domain().isEmpty());  // a missing item is no error
  EXPECT_TRUE(util.deleteInfoForDevice(77, &error));
  EXPECT_FALSE(util.deviceHasKinexaAccount(77));

  const OAuthInfo device(QStringLiteral("tok"), QStringLiteral("sec"), QStringLiteral("rider"));
  ASSERT_TRUE(util.storeInfo(device, 77u, &error));
  EXPECT_TRUE(platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
                  .boolForKey(QStringLiteral("GeolocationValidKey")));
  EXPECT_EQ(util.retrieveInfoForDevice(77, nullptr), device);
  EXPECT_TRUE(util.deviceHasKinexaAccount(77));
  EXPECT_TRUE(util.updateKeychainEntryForDevice(77, nullptr));

  // The IT service is a separate store under the same key.
  EXPECT_FALSE(util.retrieveItInfoForKey(QStringLiteral("77"), nullptr));
  ASSERT_TRUE(util.storeItInfo(ITServicesData({}, QStringLiteral("e"), {}, {}), QStringLiteral("77"), nullptr));
  EXPECT_EQ(util.retrieveItInfoForKey(QStringLiteral("77"), nullptr)->email(), QStringLiteral("e"));

  // A store that fails leaves the previous item in place.
  keychain->failWrites = true;
  EXPECT_FALSE(util.storeInfo(OAuthInfo(QStringLiteral("new"), QStringLiteral("n"), {}), 77u, &error));
  EXPECT_EQ(error.code(), kKeychainParamError);
  EXPECT_EQ(util.retrieveInfoForDevice(77, nullptr), device);
  keychain->failWrites = false;

  EXPECT_TRUE(util.deleteInfoForDevice(77, nullptr));
  EXPECT_FALSE(util.retrieveInfoForDevice(77, nullptr));
  EXPECT_FALSE(util.storeInfo(device, QString(), &error));  // no key
}

TEST(TokenStore, WithoutSecretServiceTokensStayInMemoryOnly) {
  // No session bus: the Secret Service cannot be reached.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-test-bus");
  SecretServiceKeychain keychain;
  const QByteArray secret = "very-secret-token-0d1f";
  EXPECT_TRUE(keychain.write(OAuthUtil::authService(), QStringLiteral("9"), secret, OAuthUtil::kLabel));
  EXPECT_TRUE(keychain.usesMemoryFallback());
  Error error;
  const auto back = keychain.read(OAuthUtil::authService(), QStringLiteral("9"), &error);
  EXPECT_TRUE(error.domain().isEmpty());
  EXPECT_EQ(back.value_or(QByteArray()), secret);
  EXPECT_TRUE(keychain.remove(OAuthUtil::authService(), QStringLiteral("9")));
  EXPECT_FALSE(keychain.read(OAuthUtil::authService(), QStringLiteral("9"), &error).has_value());
  EXPECT_TRUE(error.domain().isEmpty());

  // Nothing under the home folder holds the token.
  QDirIterator files(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly)) {
      EXPECT_FALSE(file.readAll().contains(secret)) << file.fileName().toStdString();
    }
  }
}

}  // namespace

namespace {

// With a desktop wallet on the session bus the tokens are kept there, where another program
// (the service, the user interface) reads them.
TEST(TokenStore, KeptInTheDesktopWalletWhenOneRuns) {
  ostrel::test::SessionWallet wallet;
  ASSERT_TRUE(wallet.isRunning()) << wallet.failure().toStdString();
  wallet.useInThisProcess();
  SecretServiceKeychain keychain;
  const QByteArray archive = OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("u")).archive();
  Error error;
  ASSERT_TRUE(
      keychain.write(OAuthUtil::authService(), QStringLiteral("3912345678"), archive, OAuthUtil::kLabel, &error))
      << error.localizedDescription().toStdString();
  EXPECT_FALSE(keychain.usesMemoryFallback());
  EXPECT_EQ(wallet.entries(), QStringList{OAuthUtil::authService() + QStringLiteral("/3912345678")});
  EXPECT_EQ(keychain.read(OAuthUtil::authService(), QStringLiteral("3912345678")), archive);
  // Put there by another program.
  ASSERT_TRUE(wallet.put(OAuthUtil::authService(), QStringLiteral("7"), "seven"));
  EXPECT_EQ(keychain.read(OAuthUtil::authService(), QStringLiteral("7")), QByteArray("seven"));
  EXPECT_FALSE(keychain.read(OAuthUtil::authService(), QStringLiteral("8")));
  ASSERT_TRUE(keychain.remove(OAuthUtil::authService(), QStringLiteral("7")));
  EXPECT_FALSE(keychain.read(OAuthUtil::authService(), QStringLiteral("7")));
  EXPECT_FALSE(keychain.usesMemoryFallback());
}

}  // namespace
