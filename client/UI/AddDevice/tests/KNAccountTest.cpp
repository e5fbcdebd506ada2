// The add-device wizard's account step: its notes by golf support and linking, the sign-in sheet
// it opens (a stand-in here) and what a sign-in's end does: cancel forgets the token, a suspended
// account is stopped with an alert, a usable one fills the wizard's data, asks for the upload
// consent and moves on whatever the consent's outcome.

#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/AddDevice/KNAccountViewController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/IPCRecords.h"
#include "core/consent/ConsentRecords.h"
#include "core/tests/web/WebTestSupport.h"
#include "ipc-coder/IPCCoder.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kUnit = 3000000001;

// A fitness-account sheet that ends as the test says, with results of the test's making.
class ScriptedSignInSheet final : public QDialog, public KinexaSignInSheet {
 public:
  explicit ScriptedSignInSheet(QWidget* parent) : QDialog(parent) {
    setObjectName(QString::fromLatin1(kKinexaSignInWindow));
  }
  const KinexaSignInResults& results() const override { return sheetResults; }
  KinexaSignInResults sheetResults;
};

class KNAccountTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useShippedStrings();
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    ostrel::uitest::standInWindow(
        QString::fromLatin1(kKinexaSignInWindow), [this](QWidget* parent, const QVariantMap& arguments) {
          opened << arguments;
          auto* sheet = new ScriptedSignInSheet(parent);
          sheet->sheetResults.dodozeAccount =
              DodozeAccount(QStringLiteral("u-1"), {}, QStringLiteral("rider@example.com"), 0, false);
          sheet->sheetResults.kinexaName = QStringLiteral("Rider's watch");
          sheet->sheetResults.shortName = QStringLiteral("RW");
          return sheet;
        });
  }
  void TearDown() override {
    PageFactory::registerWindow(QString::fromLatin1(kKinexaSignInWindow), {});
    PendingItem::sharedInstance().setDevice(nullptr);
    webtest::SimulatorTest::TearDown();
  }
  std::unique_ptr<KNAccountViewController> page(bool required, QStringList dataTypes = {}, qint32 segment = 4) {
    hubtest::DeviceTraits traits;
    traits.unit = kUnit;
    traits.kinexa = true;
    traits.segment = segment;
    traits.dataTypes = dataTypes;
    hubtest::sharedItemsClient();
    PendingItem::sharedInstance().setDevice(hubtest::devicePtr(traits));
    auto p = std::make_unique<KNAccountViewController>(required, std::make_shared<AddDeviceAccountData>(), fake,
                                                       OAuthUtil::sharedInstance(), PendingItem::sharedInstance());
    p->setDelegate(&wizard);
    p->resize(640, 420);
    p->show();
    return p;
  }

  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  FakeWizardDelegate wizard;
  QList<QVariantMap> opened;
};

TEST_F(KNAccountTest, NotesByGolfAndLinking) {
  const struct {
    const char* name;
    bool required;
    bool golf;
    bool requiredNote, optionalNote, next;
    int spacing;
  } cases[] = {
      {"golf, required: the short note at the top, Skip", true, true, true, false, true, 0},
      {"no golf, required: no note, Skip", true, false, false, false, true, 0},
      {"golf, optional: the long note and Next", false, true, false, true, true, 12},
      {"no golf, optional: no note, no gap, Next", false, false, false, false, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = page(c.required, c.golf ? QStringList{QStringLiteral("GOLF_SCORECARD")} : QStringList{});
    EXPECT_EQ(p->header()->text(), "Sync with Dodoze Kinexa");
    EXPECT_EQ(!p->requiredRegistrationNote()->isHidden(), c.requiredNote);
    EXPECT_EQ(!p->optionalRegistrationNote()->isHidden(), c.optionalNote);
    EXPECT_EQ(!p->nextButton()->isHidden(), c.next);
    EXPECT_EQ(p->topNoteSpacing(), c.spacing);
    if (c.golf && !c.required) ostrel::uitest::saveSnapshot(p.get(), QStringLiteral("add-device-account-step"));
  }
  // The wizard's first step looks as the steps after it: its title in their font, its margins.
  QWidget step;
  const QLabel* stepTitle = add_device::stepHeader(QStringLiteral("Name Your Device"), "title", &step);
  const QMargins stepMargins = add_device::stepLayout(&step)->contentsMargins();
  auto p = page(true, {});
  EXPECT_EQ(p->header()->font(), stepTitle->font());
  EXPECT_EQ(p->layout()->contentsMargins(), stepMargins);
}

TEST_F(KNAccountTest, CancellingForgetsTheTokenAndSigningInMovesOn) {
  // A token left from before is gone as soon as the step is made.
  signInDevice(kUnit);
  auto p = page(false);
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr));
  signInDevice(kUnit);
  p->createAccountButton()->click();
  ASSERT_EQ(opened.size(), 1);
  const auto config = signInConfigFromArguments(opened.at(0));
  EXPECT_EQ(config->ssoState(), 3u);
  EXPECT_TRUE(config->showKinexaLegalTerms());
  dialogs.openSheet()->done(0);
  EXPECT_FALSE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr)) << "cancel forgets the token";

  signInDevice(kUnit);
  p->signInButton()->click();
  EXPECT_EQ(signInConfigFromArguments(opened.at(1))->ssoState(), 1u);
  dialogs.openSheet()->done(1);
  // The profile is asked; a usable account fills the data and asks for the upload consent.
  ASSERT_TRUE(waitUntil([&] { return fake.count("checkConsents:") == 1; }, 10s));
  EXPECT_EQ(p->deviceData()->registrationEmail, "rider@example.com");
  EXPECT_EQ(p->deviceData()->friendlyName, "Rider's watch");
  EXPECT_EQ(p->deviceData()->shortName, "RW");
  EXPECT_FALSE(p->deviceData()->receivedKinexaSettings);
  Decoder sent(fake.calls().last().arguments);
  EXPECT_EQ(sent.decodeRecord<CheckConsentsRequest>().consentTypes, QList<ConsentType>{kConsentTypeKinexaUpload});
  EXPECT_TRUE(OAuthUtil::sharedInstance().retrieveInfoForDevice(kUnit, nullptr)) << "a sign-in keeps the token";
  // A refused consent still moves the wizard on.
  EXPECT_EQ(wizard.navigations, 0);
  hubtest::fire(fake, [](IPCClientListener& l) {
    l.checkConsentsComplete(CheckConsentsResponse{kConsentResultNotGranted, kUnit}, std::nullopt);
  });
  EXPECT_EQ(wizard.navigations, 1);
}

TEST_F(KNAccountTest, ASuspendedAccountCannotGoOn) {
  script("GET", "/userprofile-service/socialProfile", 200, R"({"userRoles":["ROLE_PARTIALLY_SUSPENDED"]})");
  auto p = page(true);
  signInDevice(kUnit);
  p->signInButton()->click();
  dialogs.openSheet()->done(1);
  ASSERT_TRUE(waitUntil([&] { return !dialogs.alerts().isEmpty(); }, 10s));
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "ActionNotAvailable");
  EXPECT_TRUE(p->deviceData()->registrationEmail.isEmpty());
  EXPECT_EQ(fake.count("checkConsents:"), 0);
  EXPECT_EQ(wizard.navigations, 0);
}

// A device that wants an account can still be added without one: Skip moves the wizard on.
TEST_F(KNAccountTest, ARequiredAccountCanBeSkipped) {
  auto p = page(true);
  ASSERT_FALSE(p->nextButton()->isHidden());
  EXPECT_EQ(p->nextButton()->text(), "Skip");
  p->nextButton()->click();
  EXPECT_EQ(wizard.navigations, 1);
  EXPECT_EQ(wizard.skips, 1) << "the step row shows the account step skipped, not done";
  EXPECT_TRUE(wizard.inserted.isEmpty());
}

TEST_F(KNAccountTest, NextGoesToTheRegistrationPage) {
  auto p = page(false);
  p->nextButtonClicked();
  ASSERT_EQ(wizard.inserted.size(), 1);
  EXPECT_EQ(wizard.inserted.at(0)->objectName(), "AddDeviceRegistrationViewController");
}

// Escape on the account page is no answer of its own: from each of its buttons it neither goes on
// (as Skip or Next does) nor opens the sign-in; the wizard around the page takes it (it asks to
// leave, AddDeviceWizardTest).
TEST_F(KNAccountTest, EscapeNeitherGoesOnNorSignsIn) {
  button_keys::install();
  for (const bool required : {true, false}) {
    for (const auto& [from, button] : {std::pair{"sign-in", &KNAccountViewController::signInButton},
                                       std::pair{"create", &KNAccountViewController::createAccountButton},
                                       std::pair{"next", &KNAccountViewController::nextButton}}) {
      SCOPED_TRACE(std::string(required ? "required, from " : "optional, from ") + from);
      wizard.reset();
      opened.clear();
      QMainWindow window;
      KNAccountViewController* p = page(required).release();
      window.setCentralWidget(p);
      window.show();
      QApplication::setActiveWindow(&window);
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      QPushButton* focus = (p->*button)();
      focus->setFocus(Qt::TabFocusReason);
      QTest::keyClick(focus, Qt::Key_Escape);
      EXPECT_TRUE(opened.isEmpty()) << "Escape opened the sign-in";
      EXPECT_EQ(wizard.skips, 0) << "Escape went on";
      EXPECT_TRUE(wizard.inserted.isEmpty()) << "Escape went on";
    }
  }
}

}  // namespace
