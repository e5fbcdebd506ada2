// The sign-in file of a device: what the write puts on the device (the enciphered credentials and
// the server environment), the environment rule, the read of the device's answer (also right
// after a write, while the sign-in file is still there), the files that fail and the device
// without the data type; no credential reaches the log.

#include "TamberOauth.pb.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "core/util/ProvisioningCipher.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"
#include "service/pellamService/operations/wifi/OauthSettingsOperations.h"
#include "service/pellamService/operations/wifi/ProvisioningEnvironment.h"
#include "tests/support/HostileProvisioningFiles.h"
#include "tests/support/LogCapture.h"

using namespace devicefiles;

namespace {

const QString kSignIn = QStringLiteral("Dodoze/Kinexa/OAuthIn.bin");
const QString kAnswer = QStringLiteral("Dodoze/Kinexa/OAuthOut.bin");

const OAuthInfoWifi kCredentials(QStringLiteral("consumer-key-1"), QStringLiteral("consumer-secret-2"),
                                 QStringLiteral("token-3"), QStringLiteral("token-secret-4"));

class OauthSettingsTest : public DeviceFilesTest {
 protected:
  void TearDown() override {
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
        .removeObjectForKey(ServerUtil::kGeolocationCountryCodeKey);
    QFile::remove(NonVol::overridesPath());
    DeviceFilesTest::TearDown();
  }
  XMLDevicePtr kinexaDevice() {
    return folderDevice(
        {dataType(kOauthDataType,
                  {fileType(QStringLiteral("Dodoze/Kinexa"), QStringLiteral("OAuthIn"), QStringLiteral("bin"), 2),
                   fileType(QStringLiteral("Dodoze/Kinexa"), QStringLiteral("OAuthOut"), QStringLiteral("bin"), 3)})});
  }
  void environment(const QString& country, const QString& overrides) {
    platform::UserDefaults::forDomain(kVastelApplicationClientBundleId)
        .setString(country, ServerUtil::kGeolocationCountryCodeKey);
    platform::PropertyList::write(NonVol::overridesPath(), QVariantMap{{QStringLiteral("Environment"), overrides}});
  }
  // The sign-in file on the device, deciphered and parsed.
  Tamber::Proto::Oauth::Data writtenSignIn() {
    const QByteArray plain = utl::decipherProvisioningData(facade->contents(kSignIn), kUnitID);
    Tamber::Proto::Oauth::Data message;
    EXPECT_TRUE(message.ParseFromArray(plain.constData(), int(plain.size())));
    return message;
  }
  void answer(const QByteArray& bytes) { facade->put(kAnswer, bytes); }
  QByteArray enciphered(bool needsCredentials) {
    Tamber::Proto::Oauth::SetupDevice message;
    message.set_needs_credentials(needsCredentials);
    return utl::encipherProvisioningData(QByteArray::fromStdString(message.SerializeAsString()), kUnitID);
  }
  std::shared_ptr<ReadOauthSettingsOperation> reader() {
    return std::make_shared<ReadOauthSettingsOperation>(kinexaDevice(), services);
  }
};

}  // namespace

TEST_F(OauthSettingsTest, TheWriteLeavesTheCredentialsAndTheEnvironmentEnciphered) {
  environment(QStringLiteral("CN"), QStringLiteral("Stage"));
  ostrel::test::LogCapture log;
  const auto op = std::make_shared<WriteOauthSettingsOperation>(kinexaDevice(), services, kCredentials);
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseSucceeded}));
  EXPECT_EQ(op->oauthPath(), kSignIn);
  const QByteArray file = facade->contents(kSignIn);
  EXPECT_EQ(file.size() % 8, 0);
  EXPECT_FALSE(file.contains("token-3"));
  const Tamber::Proto::Oauth::Data message = writtenSignIn();
  EXPECT_EQ(message.credentials().consumer_key(), "consumer-key-1");
  EXPECT_EQ(message.credentials().consumer_secret(), "consumer-secret-2");
  EXPECT_EQ(message.credentials().oauth_token(), "token-3");
  EXPECT_EQ(message.credentials().oauth_secret(), "token-secret-4");
  // The country code wins over the overrides.
  EXPECT_EQ(message.location(), Tamber::Proto::Oauth::CHINA);
  EXPECT_TRUE(op->token().identifier().startsWith(QStringLiteral("WriteOauthOperation-%1-").arg(kUnitID)));
  for (const char* secret : {"consumer-key-1", "consumer-secret-2", "token-3", "token-secret-4"})
    EXPECT_EQ(log.text().find(secret), std::string::npos) << secret;
}

TEST_F(OauthSettingsTest, TheEnvironmentRuleComparesExactly) {
  struct Case {
    const char* country;
    const char* environment;
    qint32 location;
  };
  for (const Case& c : {Case{"CN", "Stage", 1}, Case{"", "stage", 0}, Case{"", "Stage", 3}, Case{"US", "Test", 2},
                        Case{"cn", "", 0}, Case{"", "Production", 0}}) {
    SCOPED_TRACE(std::string(c.country) + "/" + c.environment);
    EXPECT_EQ(provisioningServerLocation(QString::fromLatin1(c.country), QString::fromLatin1(c.environment)),
              c.location);
    environment(QString::fromLatin1(c.country), QString::fromLatin1(c.environment));
    EXPECT_EQ(provisioningServerLocation(), c.location);
  }
  QFile::remove(NonVol::overridesPath());
  environment(QString(), QString());
  QFile::remove(NonVol::overridesPath());
  EXPECT_EQ(provisioningServerLocation(), kProvisioningLocationProduction);
}

TEST_F(OauthSettingsTest, AReadRightAfterAWriteNeedsNoCredentialsAndLeavesTheAnswerAlone) {
  answer("not even enciphered");  // would fail if it were read
  ASSERT_TRUE(run(std::make_shared<WriteOauthSettingsOperation>(kinexaDevice(), services, kCredentials)));
  const auto op = reader();
  const auto heard = watch(op);
  ASSERT_TRUE(run(op));
  ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
  const auto response = responseAs<ReadOauthSettingsResponse>(*op);
  ASSERT_TRUE(response);
  EXPECT_FALSE(response->needsCredentials());
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseSucceeded}));
}

TEST_F(OauthSettingsTest, TheAnswerSaysWhetherCredentialsAreNeeded) {
  for (const bool needs : {true, false}) {
    answer(enciphered(needs));
    const auto op = reader();
    const auto heard = watch(op);
    ASSERT_TRUE(run(op));
    ASSERT_EQ(op->progress().phase(), kPhaseSucceeded) << errorOf(*op).message().toStdString();
    EXPECT_EQ(responseAs<ReadOauthSettingsResponse>(*op)->needsCredentials(), needs);
    EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseCopying, kPhaseSucceeded}));
  }
}

TEST_F(OauthSettingsTest, AnswersThatDoNotReadFailWithTheirError) {
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* message;
  };
  const QByteArray whole = enciphered(true);
  QList<Case> cases{Case{"empty", QByteArray(), "Failed to parse oauth file data."},
                    Case{"not whole blocks", whole.left(whole.size() - 3), "Error parsing OUT proto"}};
  // An answer longer than one block (a field this reader does not know after the flag), made
  // hostile: cut, enciphered for another unit, random.
  const QByteArray longer =
      utl::decipherProvisioningData(whole, kUnitID) + QByteArray("\x7A\x0A") + QByteArray(10, 'u');
  const QList<ostrel::test::HostileFile> hostile = ostrel::test::hostileProvisioningFiles(longer, kUnitID);
  for (const ostrel::test::HostileFile& file : hostile)
    cases.append({file.name, file.bytes, "Error parsing OUT proto"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer(c.bytes);
    const auto op = reader();
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    EXPECT_TRUE(errorOf(*op).is(QLatin1String(kVastelErrorDomain), kVastelProvisioningFileError));
    EXPECT_EQ(errorOf(*op).message(), QString::fromLatin1(c.message));
  }
  QFile::remove(facade->internalRoot() + QLatin1Char('/') + kAnswer);
  const auto missing = reader();
  ASSERT_TRUE(run(missing));
  EXPECT_EQ(missing->progress().phase(), kPhaseFailed);
  EXPECT_TRUE(hasError(*missing));
}

TEST_F(OauthSettingsTest, ADeviceWithoutTheDataTypeFailsBothWays) {
  const auto write = std::make_shared<WriteOauthSettingsOperation>(folderDevice(), services, kCredentials);
  const auto read = std::make_shared<ReadOauthSettingsOperation>(folderDevice(), services);
  for (const auto& op : {std::static_pointer_cast<AbstractDeviceOperation>(write),
                         std::static_pointer_cast<AbstractDeviceOperation>(read)}) {
    ASSERT_TRUE(run(op));
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
    EXPECT_TRUE(errorOf(*op).is(QLatin1String(kVastelErrorDomain), kVastelTicketExchangeFailedError));
    EXPECT_EQ(errorOf(*op).message(), QStringLiteral("Failed to find oauth config data type."));
  }
  // Credentials without all four strings are refused before anything is written.
  const auto partial = std::make_shared<WriteOauthSettingsOperation>(
      kinexaDevice(), services,
      OAuthInfoWifi(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("t"), QString()));
  ASSERT_TRUE(run(partial));
  EXPECT_EQ(partial->progress().phase(), kPhaseFailed);
  EXPECT_FALSE(facade->exists(kSignIn));
}
