// The add-device settings step: its rules (language codes and list, short names, the profile
// record it builds), and the page over scripted web calls: the rows a device and the service's
// answer show, the saves of one Next with one completion and one retry alert, the nickname flow,
// the load retry; one run against the simulator; drawn for the reviewer.

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/Wellness/AddDeviceSettingsViewController.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/util/NonVol.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTimer>

using namespace adddevicetest;
using namespace add_device_settings;
using ostrel::test::waitUntil;

namespace {

constexpr quint32 kUnit = 3700001;
constexpr qint32 kWifiScale = 17;
constexpr qint32 kGolf = 15;
constexpr qint32 kFitness = 4;

// The service's languages as its answers name them; every test uses the same ones, as the map
// is taken once per run.
const QVariantMap kServiceLanguages{{"en", 0}, {"de", 3}, {"pt_br", 12}, {"no", 7}, {"fr", 2}};

// ---- The rules

TEST(AddDeviceSettingsRules, LanguageCodesBecomeTheServicesNames) {
  const QList<std::pair<QString, QString>> table{
      {"pt-BR", "pt_br"}, {"PT-br", "pt_br"}, {"us", "en"}, {"nb", "no"},
      {"nn", "no"},       {"de", "de"},       {"US", "US"}, {"", ""},
  };
  for (const auto& [code, name] : table) EXPECT_EQ(convertToKinexaSupportedLanguage(code), name) << code.toStdString();
  EXPECT_FALSE(convertToKinexaSupportedLanguage(std::nullopt));
}

TEST(AddDeviceSettingsRules, TheLanguageListFromTheDeviceOrTheService) {
  struct Case {
    const char* what;
    QStringList device;
    QString preferred;
    QStringList shown;  // display order
    QString chosen;
  };
  const QList<Case> cases{
      {"device codes converted, only those the service offers",
       {"us", "pt-BR", "it"},
       "pt-BR",
       {"en", "pt_br"},
       "pt_br"},
      {"preferred language cut to two letters", {"de", "en", "fr"}, "de-CH", {"de", "en", "fr"}, "de"},
      {"preferred language not in the list: the first key", {"fr", "no"}, "ja-JP", {"fr", "no"}, "fr"},
      {"no device languages: the service's own", {}, "en-US", {"de", "en", "fr", "no", "pt_br"}, "en"},
  };
  for (const Case& c : cases) {
    const std::optional<LanguageList> list = buildLanguageList(c.device, kServiceLanguages, c.preferred);
    ASSERT_TRUE(list) << c.what;
    EXPECT_EQ(list->shownKeys(), c.shown) << c.what;
    EXPECT_EQ(list->chosen, c.chosen) << c.what;
  }
  EXPECT_EQ(buildLanguageList({"de"}, kServiceLanguages, "de"), std::nullopt) << "one device language: no list";
  EXPECT_EQ(languageMap().value("pt_br").toInt(), 12);
  // Shown by display name: "Deutsch" before "English" before "Français".
  const std::optional<LanguageList> list = buildLanguageList({}, kServiceLanguages, "en");
  EXPECT_EQ(list->names.value("de"), QStringLiteral("Deutsch"));
}

TEST(AddDeviceSettingsRules, ShortNames) {
  const QList<std::pair<QString, QString>> table{
      {"AB", ""},
      {"A", ""},
      {"AB19", ""},
      {"", "WellnessRequiredField"},
      {"AB0", "ShortNameInvalid"},
      {"ab", "ShortNameInvalid"},
      {"ABCDE", "ShortNameInvalid"},
      {"A B", "ShortNameInvalid"},
      {"ÄB", "ShortNameInvalid"},
  };
  for (const auto& [name, error] : table) EXPECT_EQ(shortNameError(name), error) << name.toStdString();
}

TEST(AddDeviceSettingsRules, TheProfileRecordFromTheStoredProfileOrNone) {
  const WellnessData none = buildWellnessData(defaultsFromProfile(std::nullopt), true, std::nullopt);
  EXPECT_EQ(none.unitPreference(), QStringLiteral("statute_us"));
  EXPECT_EQ(none.timeFormat(), QStringLiteral("time_twelve_hr"));
  EXPECT_EQ(none.sleepSecondsFromMidnight(), -1);
  EXPECT_EQ(none.wakeSecondsFromMidnight(), -1);
  EXPECT_FALSE(none.handedness());
  EXPECT_FALSE(none.dateFormat());

  const WellnessData stored(QStringLiteral("METRIC"), QStringLiteral("female"), 168, 61000, 2, 81000, 23400,
                            QStringLiteral("1988-09-14"), QStringLiteral("time_twenty_four_hr"),
                            QStringLiteral("dd.mm"), QStringLiteral("LEFT"));
  const Choices choices = defaultsFromProfile(stored);
  EXPECT_EQ(choices.units, kMetric);
  EXPECT_EQ(choices.timeFormat, kTwentyFourHour);
  EXPECT_EQ(choices.golfHand, kLeft);
  const WellnessData built = buildWellnessData(choices, false, stored);
  EXPECT_EQ(built.unitPreference(), QStringLiteral("metric"));
  EXPECT_EQ(built.handedness(), QStringLiteral("LEFT"));
  EXPECT_EQ(built.weight(), 61000);
  EXPECT_EQ(built.sleepSecondsFromMidnight(), 81000);
  EXPECT_EQ(built.birthdate(), QStringLiteral("1988-09-14"));
  EXPECT_FALSE(built.dateFormat());
  // An unknown time format keeps the choice; "statute_uk" in any case.
  const WellnessData odd(QStringLiteral("Statute_UK"), std::nullopt, 0, 0, 0, -1, -1, std::nullopt,
                         QStringLiteral("time_other"), std::nullopt, std::nullopt);
  const Choices kept = defaultsFromProfile(odd, Choices{kMetric, kTwentyFourHour, kLeft});
  EXPECT_EQ(kept.units, kStatuteUk);
  EXPECT_EQ(kept.timeFormat, kTwentyFourHour);
  EXPECT_EQ(kept.golfHand, kRight);
  EXPECT_EQ(wristAndOrientationSettings(kLeft, std::nullopt),
            (QJsonObject{{"mountingSide", "LEFT"}, {"screenOrientation", QJsonValue::Null}}));
  EXPECT_EQ(wristAndOrientationSettings(kRight, kPortrait),
            (QJsonObject{{"mountingSide", "RIGHT"}, {"screenOrientation", "PORTRAIT"}}));
}

// ---- The page

// The fitness service's nickname as the widget sees it (answers on a later turn).
class ScriptedNicknames final : public NicknameService {
 public:
  bool hasCredentials(quint32) override { return true; }
  void readNickname(quint32, std::function<void(std::optional<QString>)> done) override {
    QTimer::singleShot(0, [done] { done(std::nullopt); });
  }
  void writeNickname(quint32, const QString& nickname, std::function<void(std::optional<Error>)> done) override {
    written << nickname;
    const std::optional<Error> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
    QTimer::singleShot(0, [done, answer] { done(answer); });
  }
  QStringList written;
  QList<std::optional<Error>> answers;
};

// The web calls as the test scripts them; saves are answered on a later turn, as the web's are.
struct ScriptedWeb {
  std::optional<GetKinexaDeviceSettingsResponse> settings;
  QList<std::optional<Error>> loadErrors;
  QHash<QString, QList<std::optional<Error>>> saveErrors;  // per save, in order
  QStringList calls;
  QList<QJsonObject> wristSent;
  QList<qint32> languagesSent;
  QStringList shortNamesSent;

  void answer(const QString& save, AddDeviceSettingsViewController::Done done) {
    calls << save;
    QList<std::optional<Error>>& errors = saveErrors[save];
    const std::optional<Error> error = errors.isEmpty() ? std::nullopt : errors.takeFirst();
    QTimer::singleShot(0, [done, error] { done(error); });
  }
  AddDeviceSettingsViewController::Lookups lookups() {
    AddDeviceSettingsViewController::Lookups l;
    l.deviceSettings = [this](quint32 unit, const OAuthInfo&, auto done) {
      EXPECT_EQ(unit, kUnit);
      calls << QStringLiteral("load");
      const std::optional<Error> error = loadErrors.isEmpty() ? std::nullopt : loadErrors.takeFirst();
      if (error) return done(std::nullopt, error);
      done(settings, std::nullopt);
    };
    l.setLanguage = [this](qint32 language, quint32, const OAuthInfo&, AddDeviceSettingsViewController::Done done) {
      languagesSent << language;
      answer(QStringLiteral("language"), std::move(done));
    };
    l.setWristAndOrientation = [this](const QJsonObject& s, quint32, const OAuthInfo&,
                                      AddDeviceSettingsViewController::Done done) {
      wristSent << s;
      answer(QStringLiteral("wrist"), std::move(done));
    };
    l.setShortName = [this](const QString& name, quint32, const OAuthInfo&,
                            AddDeviceSettingsViewController::Done done) {
      shortNamesSent << name;
      answer(QStringLiteral("shortName"), std::move(done));
    };
    l.preferredLanguage = [] { return QStringLiteral("de-CH"); };
    return l;
  }
};

const Error kServerError(QStringLiteral("KinexaService"), 500);

class SettingsPageTest : public Fixture {
 protected:
  ~SettingsPageTest() override { stack.setViewControllers({}); }

  void signIn(const OAuthInfo& token = OAuthInfo(QStringLiteral("k"), QStringLiteral("s"), QStringLiteral("u"))) {
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeInfo(token, unit, nullptr));
  }
  AddDeviceSettingsViewController* page(qint32 segment = kFitness, QStringList languages = {},
                                        std::optional<AddDeviceSettingsViewController::Lookups> lookups = {}) {
    ClientDevice::Fields f = device({.unit = unit,
                                     .model = QStringLiteral("Trunnel Index"),
                                     .name = QStringLiteral("Trunnel Index"),
                                     .segment = segment,
                                     .kinexa = true})
                                 .fields();
    f.supportedLanguages = std::move(languages);
    auto added = std::make_shared<const ClientDevice>(ClientDevice(f));
    PendingItem::sharedInstance().setDevice(added);
    auto* p = new AddDeviceSettingsViewController(&data, added, OAuthUtil::sharedInstance(),
                                                  lookups ? *lookups : web.lookups(), nicknames);
    p->setDelegate(&wizard);
    show(p);
    return p;
  }
  // Next, and the turns until its saves have ended.
  void next(AddDeviceSettingsViewController* p) {
    p->nextButton()->click();
    EXPECT_TRUE(waitUntil([&] { return !p->isQueryRunning(); }));
    settle();
  }

  quint32 unit = kUnit;
  AddDeviceData data;
  ScriptedWeb web;
  std::shared_ptr<ScriptedNicknames> nicknames = std::make_shared<ScriptedNicknames>();
  FakeWizardDelegate wizard;
};

TEST_F(SettingsPageTest, WithoutATokenTheFormShowsAtOnceWithTheRowsOfTheKind) {
  AddDeviceSettingsViewController* p = page(kGolf);
  EXPECT_EQ(p->shownView(), p->formView());
  EXPECT_TRUE(web.calls.isEmpty()) << "nothing is loaded without a token";
  EXPECT_FALSE(p->isGolfSwingHidden());
  EXPECT_TRUE(p->isShortNameHidden());
  EXPECT_TRUE(p->isLanguageHidden());
  EXPECT_TRUE(p->isWristHidden());
  EXPECT_TRUE(p->isOrientationHidden());
  next(p);
  EXPECT_EQ(nicknames->written, QStringList{"Trunnel Index"});
  EXPECT_EQ(wizard.navigations, 1);
  EXPECT_EQ(data.friendlyName(), QStringLiteral("Trunnel Index"));
  ASSERT_TRUE(data.wellnessData());
  EXPECT_EQ(data.wellnessData()->handedness(), QStringLiteral("RIGHT"));
  EXPECT_EQ(data.wellnessData()->sleepSecondsFromMidnight(), -1);
}

TEST_F(SettingsPageTest, AScalesShortNameIsTypedInCapitalsAndChecked) {
  signIn();
  web.settings = GetKinexaDeviceSettingsResponse{};
  AddDeviceSettingsViewController* p = page(kWifiScale);
  ASSERT_FALSE(p->isShortNameHidden());
  QLineEdit* field = p->shortNameInputField();
  QTest::keyClicks(field, QStringLiteral("ab"));
  EXPECT_EQ(field->text(), QStringLiteral("AB"));
  QTest::keyClicks(field, QStringLiteral("0"));
  next(p);
  EXPECT_FALSE(p->shortNameErrorButton()->isHidden());
  EXPECT_EQ(p->shortNameErrorButton()->errorText(), text("ShortNameInvalid"));
  EXPECT_TRUE(web.shortNamesSent.isEmpty()) << "an invalid short name saves nothing";
  EXPECT_TRUE(nicknames->written.isEmpty());
  EXPECT_TRUE(p->nextButton()->isEnabled());

  field->clear();
  next(p);
  EXPECT_EQ(p->shortNameErrorButton()->errorText(), text("WellnessRequiredField"));

  QTest::keyClicks(field, QStringLiteral("a"));
  EXPECT_TRUE(p->shortNameErrorButton()->isHidden()) << "a valid length hides the error";
  QTest::keyClicks(field, QStringLiteral("b12x"));
  EXPECT_EQ(field->text(), QStringLiteral("AB12")) << "a fifth character cannot be typed";
  next(p);
  EXPECT_EQ(web.shortNamesSent, QStringList{"AB12"});
  EXPECT_EQ(wizard.navigations, 1);
}

TEST_F(SettingsPageTest, AWristWithoutAnOrientationShowsTheWristAloneAndSendsTheOrientationAsNull) {
  signIn();
  GetKinexaDeviceSettingsResponse answer;
  answer.wrist = QStringLiteral("LEFT");
  web.settings = answer;
  AddDeviceSettingsViewController* p = page();
  EXPECT_EQ(p->shownView(), p->formView());
  EXPECT_FALSE(p->isWristHidden());
  EXPECT_TRUE(p->isOrientationHidden());
  EXPECT_EQ(p->wristIndex(), kLeft);
  p->findChild<QComboBox*>(QStringLiteral("wrists"))->setCurrentIndex(kRight);
  next(p);
  ASSERT_EQ(web.wristSent.size(), 1);
  EXPECT_EQ(web.wristSent.first(), (QJsonObject{{"mountingSide", "RIGHT"}, {"screenOrientation", QJsonValue::Null}}));
  EXPECT_TRUE(web.languagesSent.isEmpty());
  EXPECT_EQ(wizard.navigations, 1);
}

TEST_F(SettingsPageTest, TheLanguageListOfTheDevicesCodesAndItsIdSent) {
  signIn();
  GetKinexaDeviceSettingsResponse answer;
  answer.wrist = QStringLiteral("RIGHT");
  answer.screenOrientation = QStringLiteral("PORTRAIT");
  answer.supportedLanguages = kServiceLanguages;
  web.settings = answer;
  AddDeviceSettingsViewController* p = page(kFitness, {"us", "pt-BR", "de"});
  EXPECT_FALSE(p->isLanguageHidden());
  EXPECT_FALSE(p->isOrientationHidden());
  EXPECT_EQ(p->screenOrientationIndex(), kPortrait);
  EXPECT_EQ(p->deviceLanguages().shownKeys(), (QStringList{"de", "en", "pt_br"}));
  EXPECT_EQ(p->deviceLanguageSelection(), QStringLiteral("de")) << "the computer's Swiss German picks German";
  auto* languages = p->findChild<QComboBox*>(QStringLiteral("deviceLanguages"));
  languages->setCurrentIndex(languages->findData(QStringLiteral("pt_br")));
  next(p);
  EXPECT_EQ(web.languagesSent, QList<qint32>{12});
  EXPECT_EQ(web.wristSent.value(0), (QJsonObject{{"mountingSide", "RIGHT"}, {"screenOrientation", "PORTRAIT"}}));
  EXPECT_EQ(wizard.navigations, 1);
}

TEST_F(SettingsPageTest, SeveralFailedSavesBringOneRetryAlertAndTryAgainRepeatsEverySave) {
  signIn();
  GetKinexaDeviceSettingsResponse answer;
  answer.wrist = QStringLiteral("RIGHT");
  answer.supportedLanguages = kServiceLanguages;
  web.settings = answer;
  web.saveErrors[QStringLiteral("wrist")] = {kServerError};
  web.saveErrors[QStringLiteral("language")] = {kServerError};
  dialogs.answerAlerts({1});  // Cancel
  AddDeviceSettingsViewController* p = page(kFitness, {"de", "en"});
  next(p);
  EXPECT_EQ(dialogs.alertMessages(), QStringList{"ServerErrorTitle"}) << "one alert for two failed saves";
  EXPECT_EQ(wizard.navigations, 0);
  EXPECT_TRUE(p->nextButton()->isEnabled());
  EXPECT_EQ(nicknames->written.size(), 1);

  web.saveErrors[QStringLiteral("wrist")] = {kServerError};
  dialogs.answerAlerts({0});  // Try Again: every save once more, and this time they pass
  web.calls.clear();
  next(p);
  EXPECT_TRUE(waitUntil([&] { return wizard.navigations == 1; }));
  EXPECT_EQ(dialogs.alerts().size(), 2);
  EXPECT_EQ(web.calls, (QStringList{"wrist", "language", "wrist", "language"}));
  EXPECT_EQ(nicknames->written.size(), 3) << "the nickname is saved again with them";
}

TEST_F(SettingsPageTest, ANicknameRefusedKeepsThePageWithoutAnAlertAndASavedOneIsPosted) {
  PostedNotifications names{kNavBarNicknameNotification};
  nicknames->answers = {Error(QStringLiteral("KinexaService"), NicknameEntryWidget::kNicknameTakenCode)};
  AddDeviceSettingsViewController* p = page();
  p->nicknameEntryWidget()->nameField()->setText(QStringLiteral("Pat's band"));
  next(p);
  EXPECT_EQ(wizard.navigations, 0);
  EXPECT_FALSE(p->nicknameEntryPassed());
  EXPECT_FALSE(dialogs.alertMessages().contains(QStringLiteral("ServerErrorTitle")));
  EXPECT_TRUE(p->nextButton()->isEnabled());
  EXPECT_TRUE(names.posted.isEmpty());
  next(p);
  EXPECT_EQ(wizard.navigations, 1);
  EXPECT_EQ(data.friendlyName(), QStringLiteral("Pat's band"));
  ASSERT_EQ(names.posted.size(), 1);
  EXPECT_EQ(names.posted.first().object.toString(), QStringLiteral("Pat's band"));
}

TEST_F(SettingsPageTest, AFailedLoadAsksAgainAndCancelEndsTheWizard) {
  signIn();
  web.settings = GetKinexaDeviceSettingsResponse{};
  web.loadErrors = {kServerError, kServerError};
  dialogs.answerAlerts({0, 1});
  AddDeviceSettingsViewController* p = page();
  EXPECT_EQ(web.calls, (QStringList{"load", "load"}));
  EXPECT_EQ(dialogs.alertMessages(), (QStringList{"ServerErrorTitle", "ServerErrorTitle"}));
  EXPECT_EQ(wizard.cancels, 1);
  EXPECT_EQ(p->shownView(), p->spinnerView());
}

TEST_F(SettingsPageTest, TheSavesReachTheSimulator) {
  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  ServerUtil::resetOverrides();
  unit = 3000000001u;  // the simulator knows this device's token
  signIn(OAuthInfo(QStringLiteral("device-token-3000000001"), QStringLiteral("device-secret-3000000001"),
                   QStringLiteral("rider")));
  AddDeviceSettingsViewController::Lookups lookups = AddDeviceSettingsViewController::Lookups::web();
  lookups.preferredLanguage = [] { return QStringLiteral("en-GB"); };
  AddDeviceSettingsViewController* p = page(kWifiScale, {}, lookups);
  EXPECT_TRUE(waitUntil([&] { return p->shownView() == p->formView(); }));
  // The simulator's device has a portrait screen but no wrist: neither row shows.
  EXPECT_TRUE(p->isWristHidden());
  EXPECT_TRUE(p->isOrientationHidden());
  QTest::keyClicks(p->shortNameInputField(), QStringLiteral("pk"));
  p->nextButton()->click();
  EXPECT_TRUE(waitUntil([&] { return wizard.navigations == 1; }));
  EXPECT_TRUE(dialogs.alerts().isEmpty());

  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(simulator.url(QStringLiteral("/_sim/requests"))));
  waitUntil([reply] { return reply->isFinished(); });
  QStringList shortNames;
  for (const QJsonValue& request : QJsonDocument::fromJson(reply->readAll()).array())
    if (request[QStringLiteral("path")] ==
        QStringLiteral("/device-service/deviceservice/device-info/3000000001/setting/shortName"))
      shortNames << QString::fromUtf8(
          QByteArray::fromBase64(request[QStringLiteral("bodyBase64")].toString().toLatin1()));
  delete reply;
  EXPECT_EQ(shortNames, QStringList{"PK"});
  QFile::remove(NonVol::overridesPath());
  ServerUtil::resetOverrides();
}

TEST_F(SettingsPageTest, Snapshots) {
  window()->show();
  signIn();
  GetKinexaDeviceSettingsResponse answer;
  answer.wrist = QStringLiteral("LEFT");
  answer.screenOrientation = QStringLiteral("LANDSCAPE");
  answer.supportedLanguages = kServiceLanguages;
  web.settings = answer;
  page(kFitness, {"de", "en", "fr"});
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-settings-band")).isEmpty());
  stack.setViewControllers({});
  web.settings = GetKinexaDeviceSettingsResponse{};
  AddDeviceSettingsViewController* scale = page(kWifiScale);
  QTest::keyClicks(scale->shortNameInputField(), QStringLiteral("a0"));
  scale->nextButton()->click();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-settings-scale")).isEmpty());
}

}  // namespace
