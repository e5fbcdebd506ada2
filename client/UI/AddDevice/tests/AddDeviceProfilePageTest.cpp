// The add-device profile step's page over scripted web calls: the sign-in prompt without a token
// (Next skips the profile, the sheet's end), the minimum-age look-up (cache, country fallback,
// table), Next with the form's checks, the send and its retry alert, modal mode's results, the
// gender-only form. Drawn for the reviewer.

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/Wellness/AddDeviceProfileViewController.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "client/tests/support/UiTestSupport.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestErrors.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace adddevicetest;

namespace {

constexpr quint32 kUnit = 3600001;
const QDate kToday(2026, 12, 19);

// The web calls as the test scripts them: each is answered when the test says.
struct ScriptedWeb {
  QString userCountry;
  QString currentCountry;
  std::optional<QJsonObject> table = QJsonObject{{"DEFAULT", 16}, {"US", 13}};
  QList<std::optional<Error>> sendAnswers;  // beyond them: success
  QStringList asked;
  QList<WellnessData> sent;

  AddDeviceProfileViewController::Lookups lookups() {
    AddDeviceProfileViewController::Lookups l;
    l.userCountry = [this](const OAuthInfo&, std::function<void(QString)> done) {
      asked << QStringLiteral("userCountry");
      done(userCountry);
    };
    l.currentCountry = [this](std::function<void(QString)> done) {
      asked << QStringLiteral("currentCountry");
      done(currentCountry);
    };
    l.ageTable = [this](std::function<void(std::optional<QJsonObject>)> done) {
      asked << QStringLiteral("ageTable");
      done(table);
    };
    l.sendProfile = [this](const WellnessData& data, quint32 unit, const OAuthInfo&,
                           std::function<void(std::optional<Error>)> done) {
      EXPECT_EQ(unit, kUnit);
      sent << data;
      done(sendAnswers.isEmpty() ? std::nullopt : sendAnswers.takeFirst());
    };
    return l;
  }
};

class ProfilePageTest : public Fixture {
 protected:
  ProfilePageTest() {
    platform::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(minimum_age::kMinimumAgeRequiredKey));
  }
  ~ProfilePageTest() override { stack.setViewControllers({}); }

  void signIn() {
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(
        OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("u")), kUnit, nullptr));
  }
  AddDeviceProfileViewController* page(bool modal = false, qint32 segment = kMarketSegmentFitness) {
    auto added = std::make_shared<const ClientDevice>(device({.unit = kUnit, .segment = segment, .kinexa = true}));
    auto* p =
        new AddDeviceProfileViewController(&data, added, OAuthUtil::sharedInstance(), modal, web.lookups(), kToday);
    p->setDelegate(&wizard);
    show(p);
    return p;
  }
  // A complete form: born 1990, female, 60 kg, 165 cm.
  static void complete(AddDeviceProfileViewController* p) {
    p->findChild<QComboBox*>(QStringLiteral("birthdateDays"))->setCurrentIndex(4);
    p->findChild<QComboBox*>(QStringLiteral("birthdateMonths"))->setCurrentIndex(6);
    p->findChild<QComboBox*>(QStringLiteral("birthdateYears"))->setCurrentIndex(kToday.year() + 1 - 1990);
    p->findChild<QComboBox*>(QStringLiteral("genders"))->setCurrentIndex(1);
    p->findChild<QComboBox*>(QStringLiteral("unitPreferences"))->setCurrentIndex(AddDeviceProfileModel::kMetric);
    p->findChild<QLineEdit*>(QStringLiteral("weightInputField"))->setText(QStringLiteral("60"));
    p->findChild<QLineEdit*>(QStringLiteral("heightPrimaryInputField"))->setText(QStringLiteral("165"));
  }

  AddDeviceData data;
  ScriptedWeb web;
  FakeWizardDelegate wizard;
  PostedNotifications closes{kCloseCustomModalWindow};
};

TEST_F(ProfilePageTest, WithoutATokenTheSignInPromptShowsAndNextSkipsTheProfile) {
  AddDeviceProfileViewController* p = page();
  EXPECT_TRUE(p->needsOauth());
  EXPECT_EQ(p->shownView(), p->signInView());
  p->nextButton()->click();
  EXPECT_EQ(wizard.navigations, 1);
  EXPECT_TRUE(web.sent.isEmpty());
  EXPECT_TRUE(web.asked.isEmpty());
}

TEST_F(ProfilePageTest, TheSignInSheetsEndFillsTheFormOrForgetsTheToken) {
  int code = 1;
  ostrel::uitest::standInWindow(QString::fromLatin1(kKinexaSignInWindow), [&](QWidget* parent, const QVariantMap&) {
    struct Sheet final : QDialog, KinexaSignInSheet {
      explicit Sheet(QWidget* parent) : QDialog(parent) {}
      const KinexaSignInResults& results() const override { return r; }
      KinexaSignInResults r;
    };
    auto* sheet = new Sheet(parent);
    sheet->r.wellnessData = WellnessData(QStringLiteral("metric"), QStringLiteral("male"), 180, 80000, 0, -1, -1,
                                         QStringLiteral("1980-01-02"), std::nullopt, std::nullopt, std::nullopt);
    sheet->r.kinexaName = QStringLiteral("Pat's tracker");
    return static_cast<QDialog*>(sheet);
  });
  dialogs.setOnSheet([&](QDialog* sheet) {
    // The sign-in stores the device's token before it ends with 1.
    if (code == 1) signIn();
    sheet->done(code);
  });
  AddDeviceProfileViewController* p = page();
  code = 0;
  signIn();
  p->signInPressed();
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr).has_value());
  EXPECT_EQ(p->shownView(), p->signInView());
  code = 1;
  p->createAccountPressed();
  EXPECT_FALSE(p->needsOauth());
  EXPECT_EQ(p->shownView(), p->profileView());
  EXPECT_EQ(data.friendlyName(), QStringLiteral("Pat's tracker"));
  EXPECT_EQ(p->model().genderIndex, AddDeviceProfileModel::kMale);
  EXPECT_EQ(p->weightInputField()->text(), QStringLiteral("80"));
  PageFactory::registerWindow(QString::fromLatin1(kKinexaSignInWindow), {});
}

TEST_F(ProfilePageTest, TheMinimumAgeComesFromTheCacheOrTheCountrysEntry) {
  struct Case {
    const char* name;
    std::optional<qint64> cached;
    QString userCountry, currentCountry;
    std::optional<QJsonObject> table;
    QStringList asked;
    qint64 age;
    std::optional<qint64> cachedAfter;
  };
  const QJsonObject table{{"DEFAULT", 16}, {"US", 13}};
  const Case cases[] = {
      {"a fresh cache", 14, "US", "", table, {}, 14, 14},
      {"the user's country", std::nullopt, "US", "DE", table, {"userCountry", "ageTable"}, 13, 13},
      {"the computer's", std::nullopt, "", "US", table, {"userCountry", "currentCountry", "ageTable"}, 13, 13},
      {"no country: DEFAULT", std::nullopt, "", "", table, {"userCountry", "currentCountry", "ageTable"}, 16, 16},
      {"not in the table",
       std::nullopt,
       "FR",
       "",
       QJsonObject{{"US", 13}},
       {"userCountry", "ageTable"},
       16,
       std::nullopt},
      {"no table", std::nullopt, "US", "", std::nullopt, {"userCountry", "ageTable"}, 16, std::nullopt},
  };
  signIn();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(minimum_age::kMinimumAgeRequiredKey));
    if (c.cached) minimum_age::storeAge(*c.cached);
    web.asked.clear();
    web.userCountry = c.userCountry;
    web.currentCountry = c.currentCountry;
    web.table = c.table;
    AddDeviceProfileViewController* p = page();
    EXPECT_EQ(web.asked, c.asked);
    EXPECT_EQ(p->model().minimumAgeRequired, c.age);
    EXPECT_EQ(minimum_age::cachedAge(), c.cachedAfter);
    EXPECT_EQ(p->shownView(), p->profileView());
    stack.setViewControllers({});
  }
}

TEST_F(ProfilePageTest, NextChecksTheFormSendsTheProfileAndMovesOn) {
  signIn();
  AddDeviceProfileViewController* p = page();
  p->nextButton()->click();
  EXPECT_TRUE(web.sent.isEmpty());
  EXPECT_FALSE(p->errorElement(AddDeviceProfileModel::kDay)->isHidden());
  EXPECT_TRUE(p->errorElement(AddDeviceProfileModel::kGender)->isHidden());
  complete(p);
  p->nextButton()->click();
  ASSERT_EQ(web.sent.size(), 1);
  EXPECT_EQ(web.sent.first().birthdate(), QStringLiteral("1990-06-04"));
  EXPECT_EQ(web.sent.first().gender(), QStringLiteral("female"));
  EXPECT_DOUBLE_EQ(web.sent.first().weight(), 60000);
  EXPECT_DOUBLE_EQ(web.sent.first().height(), 165);
  EXPECT_EQ(web.sent.first().unitPreference(), QStringLiteral("metric"));
  EXPECT_EQ(wizard.navigations, 1);
  EXPECT_TRUE(p->errorElement(AddDeviceProfileModel::kDay)->isHidden());
}

TEST_F(ProfilePageTest, AFailedSendAsksToTryAgainOrLeavesThePageUsable) {
  signIn();
  const Error refused = testsupport::testError(QStringLiteral("Wellness"), testsupport::kTestServerFailure);
  web.sendAnswers = {refused, refused};
  dialogs.answerAlerts({0, 1});  // try again, then cancel
  AddDeviceProfileViewController* p = page();
  complete(p);
  p->nextButton()->click();
  EXPECT_EQ(web.sent.size(), 2);
  ASSERT_EQ(dialogs.alerts().size(), 2);
  EXPECT_EQ(dialogs.alerts().first().messageKey, QStringLiteral("ServerErrorTitle"));
  EXPECT_EQ(dialogs.alerts().first().buttonKeys, (QStringList{"TryAgain", "Cancel"}));
  EXPECT_EQ(wizard.navigations, 0);
  EXPECT_TRUE(p->nextButton()->isEnabled());
  EXPECT_FALSE(p->spinning());
  p->nextButton()->click();
  EXPECT_EQ(web.sent.size(), 3);
  EXPECT_EQ(wizard.navigations, 1);
}

TEST_F(ProfilePageTest, ModalModeEndsTheHostsWindowWithItsResult) {
  signIn();
  const Error refused = testsupport::testError(QStringLiteral("Wellness"), testsupport::kTestServerFailure);
  struct Case {
    const char* name;
    bool cancel;
    std::optional<Error> answer;
    int result;
  };
  for (const Case& c : {Case{"saved", false, std::nullopt, 0}, Case{"failed", false, refused, 1},
                        Case{"cancelled", true, std::nullopt, 2}}) {
    SCOPED_TRACE(c.name);
    closes.posted.clear();
    web.sendAnswers = {c.answer};
    dialogs.answerAlerts({1});
    AddDeviceProfileViewController* p = page(true);
    EXPECT_EQ(p->nextButton(), nullptr);
    complete(p);
    if (c.cancel) p->findChild<QPushButton*>(QStringLiteral("cancelbutton"))->click();
    else p->saveButton()->click();
    ASSERT_EQ(closes.posted.size(), 1);
    EXPECT_EQ(closes.posted.first().object.toInt(), c.result);
    stack.setViewControllers({});
  }
}

TEST_F(ProfilePageTest, ADeviceWithoutUserSettingsAsksOnlyForTheGenderOnceTheAccountSentSettings) {
  signIn();
  data.setReceivedKinexaSettings(true);
  data.setWellnessData(WellnessData(QStringLiteral("statute_us"), QString(), 170, 65000, 2, 79200, 25200,
                                    QStringLiteral("1970-05-05"), std::nullopt, std::nullopt, std::nullopt));
  AddDeviceProfileViewController* p = page(false, 15);
  EXPECT_TRUE(p->findChild<QComboBox*>(QStringLiteral("birthdateDays"))->isHidden());
  EXPECT_TRUE(p->weightInputField()->isHidden());
  EXPECT_FALSE(p->findChild<QComboBox*>(QStringLiteral("genders"))->isHidden());
  p->findChild<QComboBox*>(QStringLiteral("genders"))->setCurrentIndex(2);
  p->nextButton()->click();
  ASSERT_EQ(web.sent.size(), 1);
  EXPECT_DOUBLE_EQ(web.sent.first().weight(), 65000);
  EXPECT_DOUBLE_EQ(web.sent.first().height(), 170);
  EXPECT_EQ(web.sent.first().gender(), QStringLiteral("male"));
}

TEST_F(ProfilePageTest, Snapshots) {
  window()->show();
  page();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-profile-sign-in")).isEmpty());
  stack.setViewControllers({});
  signIn();
  data.setWellnessData(WellnessData(QStringLiteral("statute_us"), QStringLiteral("female"), 168, 61000, 2, 81000, 23400,
                                    QStringLiteral("1988-09-14"), std::nullopt, std::nullopt, std::nullopt));
  AddDeviceProfileViewController* p = page();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-profile-form")).isEmpty());
  p->findChild<QComboBox*>(QStringLiteral("birthdateYears"))->setCurrentIndex(3);
  p->nextButton()->click();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-profile-too-young")).isEmpty());
}

}  // namespace
