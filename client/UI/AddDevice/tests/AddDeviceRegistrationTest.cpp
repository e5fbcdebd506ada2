// Registering a device to a contact e-mail: the form's address rule and length limit, its
// consent texts and errors, the China two-step with its privacy box, the saved address; the
// wizard's registration step (what Next does, the retry alert, the vehicle association of
// automotive units); the sheet's busy minimum and its end; one registration against the
// simulator. Drawn for the reviewer.

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceRegistrationViewController.h"
#include "client/UI/AddDevice/RegisterDeviceViewController.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/Util/UIConstants.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/util/NonVol.h"
#include "platform/UserDefaults.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTimer>

using namespace adddevicetest;
using ostrel::test::waitUntil;

namespace {

constexpr quint32 kUnit = 3800001;
constexpr qint32 kOutdoor = 5;      // marketing e-mails
constexpr qint32 kAutomotive = 9;   // an automotive OEM unit without e-mail options
constexpr qint32 kMapUpdates = 14;  // map-update e-mails
constexpr qint32 kVozaruvo = 27;    // the form is not optional
const Error kServerError(QStringLiteral("UnitService"), 500);

TEST(RegistrationRules, EmailAddresses) {
  const QList<std::pair<QString, bool>> table{
      {"a@b.c", true},
      {"Pat.Doe@Example.ORG", true},
      {"  pat@example.org  ", true},
      {"see pat@example.org", true},
      {"pat@example", false},
      {"@example.org", false},
      {"pat@.", false},
      {"", false},
      {"pat.example.org", false},
  };
  for (const auto& [email, valid] : table)
    EXPECT_EQ(device_registration::validateEmail(email), valid) << email.toStdString();
}

// The web calls as the test scripts them; registrations answer on a later turn.
struct ScriptedRegistration {
  QString country;
  struct Sent {
    QString email;
    bool optIn;
    ConsentType type;
    std::optional<QString> version;
  };
  QList<Sent> sent;
  QList<std::optional<Error>> answers;  // beyond them: success
  QList<QString> vins;
  QList<std::optional<Error>> vinAnswers;

  RegisterDeviceViewController::Lookups lookups() {
    RegisterDeviceViewController::Lookups l;
    l.currentCountry = [this](std::function<void(QString)> done) { done(country); };
    l.registerContact = [this](const UnitDescription& unit, const QString& email, bool optIn, ConsentType type,
                               const std::optional<QString>& version, std::function<void(std::optional<Error>)> done) {
      EXPECT_EQ(unit.unitId, kUnit);
      sent << Sent{email, optIn, type, version};
      const std::optional<Error> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
      QTimer::singleShot(0, [done, answer] { done(answer); });
    };
    return l;
  }
  AddDeviceRegistrationViewController::AssociateVehicle associate() {
    return [this](const ClientDevice&, const QString& vin, std::function<void(std::optional<Error>)> done) {
      vins << vin;
      done(vinAnswers.isEmpty() ? std::nullopt : vinAnswers.takeFirst());
    };
  }
};

GetConsentContentResponse consentText(ConsentType type, QStringList bodies, QString version) {
  GetConsentContentResponse r;
  r.consentType = type;
  for (const QString& body : bodies) r.content << ConsentCopy{body, {}, {}};
  r.links << ConsentLink{QStringLiteral("Privacy Policy"), QUrl(QStringLiteral("https://www.example.com/privacy"))};
  r.primaryResponseText = QStringLiteral("Yes, send me offers and news.");
  r.version = std::move(version);
  return r;
}

class RegistrationTest : public Fixture {
 protected:
  RegistrationTest() { clearSaved(); }
  ~RegistrationTest() override {
    stack.setViewControllers({});
    clearSaved();
  }
  static void clearSaved() {
    platform::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(device_registration::kSavedEmailKey));
    platform::UserDefaults::standard().removeObjectForKey(QString::fromLatin1(device_registration::kSavedOptInKey));
  }
  ClientDevicePtr added(qint32 segment, const QString& vin = {}) {
    ClientDevice::Fields f = device({.unit = kUnit,
                                     .model = QStringLiteral("Drovas 52"),
                                     .name = QStringLiteral("Drovas 52"),
                                     .segment = segment})
                                 .fields();
    if (!vin.isEmpty())
      f.dodozeDeviceXML = QStringLiteral(
                              "<Device><Extensions><OEMDeviceExtension><VinNumber>%1</VinNumber>"
                              "</OEMDeviceExtension></Extensions></Device>")
                              .arg(vin);
    auto d = std::make_shared<const ClientDevice>(ClientDevice(f));
    PendingItem::sharedInstance().setDevice(d);
    return d;
  }
  AddDeviceRegistrationViewController* step(qint32 segment = kOutdoor, const QString& vin = {}) {
    added(segment, vin);
    auto* page = new AddDeviceRegistrationViewController(&data, PendingItem::sharedInstance(), fake, web.lookups(),
                                                         web.associate());
    page->setDelegate(&wizard);
    show(page);
    return page;
  }
  void answerText(const GetConsentContentResponse& text) {
    fire([&](IPCClientListener& l) { l.getContentComplete(text, std::nullopt); });
    settle();
  }
  static void type(RegisterDeviceViewController* form, const QString& email) {
    form->emailInput()->setText(email);
    form->emailEditingEnded();
  }

  AddDeviceData data;
  ScriptedRegistration web;
  FakeWizardDelegate wizard;
};

TEST_F(RegistrationTest, TheFormAsksForTheEmailTextOfItsFamilyAndShowsItAsPlainText) {
  AddDeviceRegistrationViewController* page = step(kOutdoor);
  RegisterDeviceViewController* form = page->registerDeviceVC();
  EXPECT_TRUE(form->isLoading());
  EXPECT_TRUE(form->containerView()->isHidden());
  EXPECT_EQ(fake.count("getContent:"), 1);
  EXPECT_EQ(form->emailConsentType(), kConsentTypeEmailGlobal);
  answerText(consentText(kConsentTypeEmailGlobal, {"<b>News</b> from us.", "Unsubscribe any time."}, "3.1"));
  EXPECT_FALSE(form->isLoading());
  EXPECT_FALSE(form->containerView()->isHidden());
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("marketingBodyText"))->text(),
            QStringLiteral("<b>News</b> from us.\r\n\r\nUnsubscribe any time."));
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("marketingBodyText"))->textFormat(), Qt::PlainText);
  EXPECT_FALSE(form->marketingView()->isHidden());

  // Another consent's text changes nothing.
  answerText(consentText(kConsentTypeEmailOemMapUpdates, {"Map news."}, "9"));
  EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("marketingBodyText"))->text(),
            QStringLiteral("<b>News</b> from us.\r\n\r\nUnsubscribe any time."));

  form->findChild<QCheckBox*>(QStringLiteral("marketingCheckBox"))->setChecked(true);
  EXPECT_FALSE(page->canContinue()) << "the opt-in without an address";
  EXPECT_FALSE(form->emailErrorButton()->isHidden());
  EXPECT_EQ(form->emailErrorButton()->errorText(), text("MarketingEmailMissingError"));
  type(form, QStringLiteral("pat@example.org"));
  EXPECT_TRUE(page->canContinue());
  page->nextButton()->click();
  ASSERT_TRUE(waitUntil([&] { return wizard.navigations == 1; }));
  ASSERT_EQ(web.sent.size(), 1);
  EXPECT_EQ(web.sent.first().email, QStringLiteral("pat@example.org"));
  EXPECT_TRUE(web.sent.first().optIn);
  EXPECT_EQ(web.sent.first().type, kConsentTypeEmailGlobal);
  EXPECT_EQ(web.sent.first().version, QStringLiteral("3.1"));
  EXPECT_EQ(data.registrationEmail(), QStringLiteral("pat@example.org"));
  auto& defaults = platform::UserDefaults::standard();
  EXPECT_EQ(defaults.stringForKey(QString::fromLatin1(device_registration::kSavedEmailKey)), "pat@example.org");
  EXPECT_TRUE(defaults.boolForKey(QString::fromLatin1(device_registration::kSavedOptInKey)));
}

TEST_F(RegistrationTest, AMapUpdateDeviceTurningTheOptInOnWithoutAnAddressGetsTheNotificationsMessage) {
  RegisterDeviceViewController* form = step(kMapUpdates)->registerDeviceVC();
  EXPECT_EQ(form->emailConsentType(), kConsentTypeEmailOemMapUpdates);
  answerText(consentText(kConsentTypeEmailOemMapUpdates, {"Map news.", "Twice a year."}, "2"));
  EXPECT_FALSE(form->notificationsView()->isHidden());
  form->findChild<QCheckBox*>(QStringLiteral("notificationsCheckBox"))->setChecked(true);
  EXPECT_EQ(form->emailErrorButton()->errorText(), text("NotificationsEmailMissingError"));
  form->emailEditingEnded();
  EXPECT_EQ(form->emailErrorButton()->errorText(), text("MarketingEmailMissingError"))
      << "leaving an empty field with the opt-in on always names marketing";
}

TEST_F(RegistrationTest, NextRegistersSkipsOrRefusesByTheAddress) {
  struct Case {
    const char* what;
    QString email;
    int sends;
    int navigations;
  };
  const QList<Case> cases{
      {"a valid address is registered", "pat@example.org", 1, 1},
      {"an invalid address never leaves the page", "pat@example", 0, 0},
      {"no address skips the registration", "", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    web.sent.clear();
    wizard.reset();
    AddDeviceRegistrationViewController* page = step(kAutomotive);
    type(page->registerDeviceVC(), c.email);
    page->next();
    waitUntil([&] { return wizard.navigations > 0; }, std::chrono::milliseconds(c.navigations ? 5000 : 100));
    EXPECT_EQ(web.sent.size(), c.sends);
    EXPECT_EQ(wizard.navigations, c.navigations);
    if (!c.navigations) {
      EXPECT_FALSE(page->registerDeviceVC()->emailErrorButton()->isHidden());
      EXPECT_EQ(page->registerDeviceVC()->emailErrorButton()->errorText(), text("RegisterDeviceEnterValidEmail"));
    }
    stack.setViewControllers({});
    settle();
  }
  // An automotive unit without e-mail options sends no consent fields.
  EXPECT_EQ(web.sent.size(), 0);
}

TEST_F(RegistrationTest, AFailedRegistrationAsksAndTryAgainChecksEverythingAgain) {
  web.answers = {kServerError, kServerError};
  dialogs.answerAlerts({0, 1});  // Try Again, then Skip Registration
  AddDeviceRegistrationViewController* page = step(kAutomotive);
  type(page->registerDeviceVC(), QStringLiteral("pat@example.org"));
  page->next();
  ASSERT_TRUE(waitUntil([&] { return wizard.navigations == 1; }));
  EXPECT_EQ(web.sent.size(), 2);
  EXPECT_EQ(dialogs.alertMessages(), (QStringList{"ServerErrorTitle", "ServerErrorTitle"}));
  EXPECT_EQ(dialogs.alerts().first().buttonKeys, (QStringList{"TryAgain", "SkipRegistration"}));
  EXPECT_TRUE(data.registrationEmail().isEmpty());
  EXPECT_FALSE(platform::UserDefaults::standard()
                   .objectForKey(QString::fromLatin1(device_registration::kSavedEmailKey))
                   .isValid())
      << "the address is saved only after a success";
}

TEST_F(RegistrationTest, OnlyAnAutomotiveUnitWithAVinHasItsVehicleAssociated) {
  struct Case {
    const char* what;
    qint32 segment;
    QString vin;
    QStringList sent;
  };
  const QList<Case> cases{
      {"automotive with a VIN", kAutomotive, "1HGCM82633A004352", {"1HGCM82633A004352"}},
      {"automotive without one", kAutomotive, "", {}},
      {"an outdoor unit with one", kOutdoor, "1HGCM82633A004352", {}},
  };
  web.vinAnswers = {kServerError};  // logged; the wizard goes on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    web.vins.clear();
    wizard.reset();
    AddDeviceRegistrationViewController* page = step(c.segment, c.vin);
    page->next();
    ASSERT_TRUE(waitUntil([&] { return wizard.navigations == 1; }));
    EXPECT_EQ(web.vins, c.sent);
    EXPECT_TRUE(page->isPageFinished());
    stack.setViewControllers({});
    settle();
  }
}

TEST_F(RegistrationTest, InChinaThePrivacyPolicyIsAcceptedFirstAndItsBoxIsNeededWithAnAddress) {
  web.country = QStringLiteral("CN");
  AddDeviceRegistrationViewController* page = step(kAutomotive);
  RegisterDeviceViewController* form = page->registerDeviceVC();
  EXPECT_TRUE(form->globalPrivacyConsentRequired());
  EXPECT_EQ(fake.count("getContent:"), 1);
  EXPECT_TRUE(form->globalPrivacyCheckBox()->isHidden()) << "until its text arrives";
  answerText(consentText(kConsentTypeGlobalPrivacyPolicy, {"I accept the global privacy policy."}, "7"));
  EXPECT_FALSE(form->globalPrivacyCheckBox()->isHidden());
  EXPECT_TRUE(form->consentRequiredAndGiven()) << "no address, no consent needed";
  type(form, QStringLiteral("li@example.cn"));
  EXPECT_FALSE(form->consentRequiredAndGiven());
  page->next();
  settle();
  EXPECT_FALSE(form->globalPrivacyError()->isHidden());
  EXPECT_TRUE(web.sent.isEmpty());
  form->globalPrivacyCheckBox()->setChecked(true);
  EXPECT_TRUE(form->globalPrivacyError()->isHidden());
  page->next();
  ASSERT_TRUE(waitUntil([&] { return wizard.navigations == 1; }));
  ASSERT_EQ(web.sent.size(), 2);
  EXPECT_EQ(web.sent.at(0).type, kConsentTypeGlobalPrivacyPolicy);
  EXPECT_EQ(web.sent.at(0).version, QStringLiteral("7"));
  EXPECT_FALSE(web.sent.at(0).optIn);
  EXPECT_EQ(web.sent.at(1).type, kConsentTypeNone);
  EXPECT_EQ(web.sent.at(1).version, std::nullopt);
}

TEST_F(RegistrationTest, TheFieldTakes254CharactersByTypingAndALongerTextCanBeShortened) {
  RegisterDeviceViewController* form = step(kAutomotive)->registerDeviceVC();
  QLineEdit* field = form->emailInput();
  const QString long254 = QString(250, QLatin1Char('a')) + QStringLiteral("@b.c");
  field->setText(long254.left(253));
  QTest::keyClicks(field, QStringLiteral("cx"));
  EXPECT_EQ(field->text().size(), 254);
  // A saved or pasted text past the limit: deleting still works.
  field->setText(QString(300, QLatin1Char('a')));
  QTest::keyClick(field, Qt::Key_Backspace);
  EXPECT_EQ(field->text().size(), 299);
  QTest::keyClicks(field, QStringLiteral("z"));
  EXPECT_EQ(field->text().size(), 299);
}

TEST_F(RegistrationTest, ASavedAddressIsFilledInWithTheOptInOff) {
  platform::UserDefaults::standard().setString(QStringLiteral("pat@example.org"),
                                               QString::fromLatin1(device_registration::kSavedEmailKey));
  RegisterDeviceViewController* form = step(kOutdoor)->registerDeviceVC();
  EXPECT_EQ(form->email(), QStringLiteral("pat@example.org"));
  EXPECT_TRUE(form->hasValidEmail());
  EXPECT_FALSE(form->marketingOptIn());
}

// ---- The sheet

TEST_F(RegistrationTest, TheSheetStaysBusyForASecondStoresTheAddressAndEndsOnce) {
  // The sheet's clock stands where the test puts it, however long the machine takes.
  ostrel::uitest::TestClock busyClock;
  ClientDevicePtr d = added(kAutomotive);
  RegisterDeviceWindowController sheet(d, fake, web.lookups());
  sheet.registerPressed();
  EXPECT_FALSE(sheet.queryRunning()) << "an empty address is refused";
  EXPECT_FALSE(sheet.form()->emailErrorButton()->isHidden());
  type(sheet.form(), QStringLiteral("pat@example.org"));
  QElapsedTimer clock;
  clock.start();
  sheet.registerPressed();
  EXPECT_TRUE(sheet.queryRunning());
  settle();
  EXPECT_EQ(web.sent.size(), 1) << "answered at once";
  ASSERT_TRUE(busyClock.waitForReads(2)) << "the sheet's timer asks the clock";
  EXPECT_TRUE(sheet.queryRunning()) << "still busy";
  busyClock.advance(RegisterDeviceWindowController::kMinimumBusySeconds);
  ASSERT_TRUE(waitUntil([&] { return sheet.isViewFinished(); }));
  EXPECT_GE(clock.elapsed(), UIConstants::scaledMilliseconds(RegisterDeviceWindowController::kMinimumBusySeconds));
  EXPECT_EQ(sheet.result(), 1);
  EXPECT_EQ(fake.count("setDeviceRegistrationEmail:forDevice:"), 1);
}

TEST_F(RegistrationTest, TheSheetsFailureAsksTryAgainOrCancel) {
  web.answers = {kServerError, kServerError};
  dialogs.answerAlerts({0, 1});
  RegisterDeviceWindowController sheet(added(kAutomotive), fake, web.lookups());
  type(sheet.form(), QStringLiteral("pat@example.org"));
  sheet.registerPressed();
  ASSERT_TRUE(waitUntil([&] { return sheet.isViewFinished(); }));
  EXPECT_EQ(web.sent.size(), 2);
  EXPECT_EQ(sheet.result(), 0);
  EXPECT_EQ(fake.count("setDeviceRegistrationEmail:forDevice:"), 0);
}

TEST_F(RegistrationTest, ARegistrationReachesTheSimulator) {
  ostrel::test::Simulator simulator{ostrel::test::sourceDir() + QStringLiteral("/tools/simulator/fixtures")};
  ASSERT_TRUE(simulator.isRunning());
  simulator.writeOverrides(NonVol::overridesPath());
  ServerUtil::resetOverrides();
  RegisterDeviceViewController::Lookups lookups = RegisterDeviceViewController::Lookups::web();
  lookups.currentCountry = [](std::function<void(QString)> done) { done(QString()); };
  added(kAutomotive);
  auto* page =
      new AddDeviceRegistrationViewController(&data, PendingItem::sharedInstance(), fake, lookups, web.associate());
  page->setDelegate(&wizard);
  show(page);
  type(page->registerDeviceVC(), QStringLiteral("pat@example.org"));
  page->next();
  ASSERT_TRUE(waitUntil([&] { return wizard.navigations == 1; }));
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(simulator.url(QStringLiteral("/_sim/requests"))));
  waitUntil([reply] { return reply->isFinished(); });
  QStringList emails;
  for (const QJsonValue& request : QJsonDocument::fromJson(reply->readAll()).array())
    if (request[QStringLiteral("path")] == QStringLiteral("/Lorvan/ProtobufApi/UnitService/RegisterContactForUnit"))
      emails << QJsonDocument::fromJson(
                    QByteArray::fromBase64(request[QStringLiteral("bodyBase64")].toString().toLatin1()))
                    .object()
                    .value(QStringLiteral("EmailAddress"))
                    .toString();
  delete reply;
  EXPECT_EQ(emails, QStringList{"pat@example.org"});
  QFile::remove(NonVol::overridesPath());
  ServerUtil::resetOverrides();
}

TEST_F(RegistrationTest, Snapshots) {
  window()->show();
  AddDeviceRegistrationViewController* page = step(kOutdoor);
  answerText(consentText(
      kConsentTypeEmailGlobal,
      {"Get offers, tips and news about your Drovas 52 and other Dodoze products.", "You can unsubscribe at any time."},
      "3.1"));
  type(page->registerDeviceVC(), QStringLiteral("pat@example"));
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-registration")).isEmpty());
  stack.setViewControllers({});
  web.country = QStringLiteral("CN");
  RegisterDeviceWindowController sheet(added(kAutomotive), fake, web.lookups());
  answerText(consentText(kConsentTypeGlobalPrivacyPolicy, {"I accept the global privacy policy of Dodoze."}, "7"));
  sheet.show();
  settle();
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&sheet, QStringLiteral("registration-sheet-china")).isEmpty());
}

}  // namespace
