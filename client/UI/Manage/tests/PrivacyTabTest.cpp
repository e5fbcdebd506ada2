// The privacy tab on the fake service: which pods a device gets, their order whatever order the
// states answer in, what each pod shows, the device-upload switch, the time limit of the reads
// the personal-data page and a suspended fitness account (its profile from the simulator).

#include "client/UI/Manage/Privacy/PrivacyViewController.h"
#include "client/UI/Shared/ConsentManager.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "core/IPC/IPCRecords.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/URLErrors.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QLabel>
#include <gtest/gtest.h>

using hubtest::settle;
using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kUnit = 3000000001;

class PrivacyTabTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useShippedStrings();
    registerHubImages();
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
  }
  std::shared_ptr<const ClientDevice> device(bool kinexa, bool signedIn, bool driveLogs) {
    hubtest::DeviceTraits traits;
    traits.unit = kUnit;
    traits.kinexa = kinexa;
    if (driveLogs) traits.dataTypes << QStringLiteral("DriveLog");
    if (signedIn) OAuthUtil::sharedInstance().storeInfo(OAuthInfo("t", "s", "u"), kUnit, nullptr);
    return hubtest::devicePtr(traits);
  }
  std::unique_ptr<PrivacyViewController> tab(std::shared_ptr<const ClientDevice> d) {
    auto t = std::make_unique<PrivacyViewController>(
        DeviceTabParts{std::move(d), fake, OAuthUtil::sharedInstance(), nullptr, &bar});
    t->resize(520, 600);
    t->show();
    settle();
    return t;
  }
  void answer(ConsentType type, ConsentState state, bool failed = false) {
    std::optional<Error> error;
    if (failed)
      error = Error::errorWithDomain(QString::fromLatin1(kHttpStatusCodeErrorDomain), kHttpStatusInternalServerError,
                                     QString());
    hubtest::fire(fake, [&](IPCClientListener& l) {
      l.getConsentComplete(GetConsentResponse{type, state, kUnit, {}}, error);
    });
  }
  static QList<ConsentType> order(const PrivacyViewController& t) {
    QList<ConsentType> types;
    for (PrivacyPodViewController* pod : t.pods())
      types << (pod->privacyType() == PrivacyPodViewController::kPersonalDataPod ? 99 : pod->consentType());
    return types;
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar bar;
};

TEST_F(PrivacyTabTest, PodsByDeviceAndTheirOrder) {
  // Neither the fitness service nor drive logs: the personal-data pod alone, at once.
  auto plain = tab(device(false, false, false));
  EXPECT_EQ(order(*plain), QList<ConsentType>{99});
  EXPECT_EQ(fake.count("getConsent:"), 0);
  EXPECT_EQ(plain->title(), "Privacy");
  // The fitness service without a stored sign-in asks nothing either.
  auto unsigned_ = tab(device(true, false, false));
  EXPECT_EQ(order(*unsigned_), QList<ConsentType>{99});

  fake.clearCalls();
  auto full = tab(device(true, true, true));
  EXPECT_TRUE(order(*full).isEmpty()) << "nothing shows before every state answered";
  EXPECT_EQ(full->pendingCount(), 3);
  answer(kConsentTypeAutomotiveGeneral, kConsentStateGranted);
  answer(kConsentTypeAccountDeviceUpload, kConsentStateGranted);
  answer(kConsentTypeKinexaUpload, kConsentStateFailed);
  EXPECT_EQ(order(*full), (QList<ConsentType>{kConsentTypeKinexaUpload, kConsentTypeAutomotiveGeneral,
                                              kConsentTypeAccountDeviceUpload, 99}));
  // A state the service could not read shows as unknown, with the warning.
  PrivacyPodViewController* upload = full->pods().at(0);
  EXPECT_EQ(upload->consentState(), kConsentStateUnknown);
  EXPECT_EQ(upload->body()->text(), "Whether your activities are uploaded to Dodoze Kinexa could not be read.");
  EXPECT_EQ(upload->iconName(), "Ostrel_Hub_Icon_Warning");
  ostrel::uitest::saveSnapshot(full.get(), QStringLiteral("privacy-tab"));
}

TEST_F(PrivacyTabTest, TheDeviceUploadSwitchFollowsTheUploadConsentAndItsReplies) {
  auto t = tab(device(true, true, false));
  answer(kConsentTypeKinexaUpload, kConsentStateRevoked);
  answer(kConsentTypeAccountDeviceUpload, kConsentStateGranted);
  ASSERT_EQ(t->pods().size(), 3);
  PrivacyPodViewController* deviceUpload = t->pods().at(1);
  ASSERT_EQ(deviceUpload->consentType(), kConsentTypeAccountDeviceUpload);
  // The pod asked for type 1 itself; revoked: the switch is off and cannot be used.
  answer(kConsentTypeKinexaUpload, kConsentStateRevoked);
  EXPECT_FALSE(deviceUpload->deviceUploadToggleButton()->isChecked());
  EXPECT_FALSE(deviceUpload->deviceUploadToggleButton()->isEnabled());
  answer(kConsentTypeKinexaUpload, kConsentStateGranted);
  EXPECT_TRUE(deviceUpload->deviceUploadToggleButton()->isChecked());
  EXPECT_EQ(deviceUpload->deviceUploadToggleLabel()->text(), "On");
  // Switching off sends the change, user initiated; a failed change keeps the state and alerts.
  deviceUpload->deviceUploadToggleButton()->click();
  Decoder sent(fake.calls().last().arguments);
  const auto change = sent.decodeRecord<SetConsentRequest>();
  EXPECT_EQ(change.consentType, kConsentTypeAccountDeviceUpload);
  EXPECT_FALSE(change.consented);
  EXPECT_TRUE(change.userInitiated);
  SetConsentResponse failed{false, kConsentTypeAccountDeviceUpload, kConsentStateUnknown, kUnit, {}};
  hubtest::fire(fake, [&](IPCClientListener& l) {
    l.setConsentComplete(failed, Error::errorWithDomain(QString::fromLatin1(kHttpStatusCodeErrorDomain),
                                                        kHttpStatusInternalServerError, QString()));
  });
  EXPECT_EQ(deviceUpload->consentState(), kConsentStateGranted);
  EXPECT_TRUE(deviceUpload->deviceUploadToggleButton()->isChecked()) << "back to the last known state";
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "ServerUnavailableTitle");
}

TEST_F(PrivacyTabTest, UnansweredStatesShowAsUnknownAfterTheTimeLimit) {
  auto t = tab(device(true, true, false));
  answer(kConsentTypeAccountDeviceUpload, kConsentStateGranted);
  EXPECT_TRUE(t->pods().isEmpty());
  t->readsTimedOut();
  EXPECT_EQ(order(*t), (QList<ConsentType>{kConsentTypeKinexaUpload, kConsentTypeAccountDeviceUpload, 99}));
  EXPECT_EQ(t->pods().at(0)->consentState(), kConsentStateUnknown);
  // A late answer changes nothing.
  answer(kConsentTypeKinexaUpload, kConsentStateGranted);
  EXPECT_EQ(t->pods().size(), 3);
}

TEST_F(PrivacyTabTest, PersonalDataOpensTheAccountPageOfTheCountry) {
  QList<QUrl> opened;
  const auto previous = web_links::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  auto t = tab(device(false, false, false));
  for (const char* country : {"DE", "CN"}) {
    platform::UserDefaults::standard().setString(QString::fromLatin1(country), ServerUtil::kGeolocationCountryCodeKey);
    t->pods().at(0)->managePersonalDataClicked();
  }
  ASSERT_EQ(opened.size(), 2);
  EXPECT_TRUE(opened.at(0).toString().endsWith("/account")) << opened.at(0).toString().toStdString();
  EXPECT_TRUE(opened.at(1).toString().endsWith("/zh-CN/account"));
  web_links::setOpener(previous);
}

// A partially suspended fitness account may not change its upload consent: a granted one is
// withdrawn for it, and either way the user is told instead of seeing the consent window.
TEST_F(PrivacyTabTest, ASuspendedAccountHasItsUploadConsentWithdrawnAndIsTold) {
  for (const ConsentState state : {kConsentStateGranted, kConsentStateRevoked}) {
    SCOPED_TRACE(int(state));
    fake.clearCalls();
    const qsizetype alertsBefore = dialogs.alerts().size();
    auto t = tab(device(true, true, false));
    signInDevice(kUnit);
    answer(kConsentTypeKinexaUpload, state);
    answer(kConsentTypeAccountDeviceUpload, kConsentStateGranted);
    ASSERT_EQ(t->pods().size(), 3);
    PrivacyPodViewController* upload = t->pods().at(0);
    ASSERT_EQ(upload->consentType(), kConsentTypeKinexaUpload);
    script("GET", "/userprofile-service/socialProfile", 200, R"({"userRoles":["ROLE_PARTIALLY_SUSPENDED"]})");
    upload->basicViewLinkClicked();
    ASSERT_TRUE(waitUntil([&] { return dialogs.alerts().size() > alertsBefore; }, 10s));
    EXPECT_EQ(dialogs.alerts().last().messageKey, "ActionNotAvailable");
    EXPECT_EQ(dialogs.openSheet(), nullptr) << "no consent window";
    ASSERT_EQ(fake.count("setConsent:"), state == kConsentStateGranted ? 1 : 0);
    if (state != kConsentStateGranted) continue;
    Decoder sent(fake.calls().last().arguments);
    const auto withdrawal = sent.decodeRecord<SetConsentRequest>();
    EXPECT_EQ(withdrawal.consentType, kConsentTypeKinexaUpload);
    EXPECT_FALSE(withdrawal.consented);
    EXPECT_EQ(withdrawal.unitId, kUnit);
  }
}

}  // namespace
