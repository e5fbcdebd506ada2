// The add-device wizard's smaller steps over the fake service: the drive-log consent page (which
// answers count, the text, the answer sent once and the wizard moved on at once, the connect
// check of a web install, the failed save), the cellular data page (both ways on, the IMEI
// copied as it is, the carrier's pages from the settings), the profile fields' text rules and the
// preferred-tracker dialog. Drawn for the reviewer.

#include "client/UI/AddDevice/CellularDataSetupViewController.h"
#include "client/UI/AddDevice/DataCollectionViewController.h"
#include "client/UI/AddDevice/Wellness/PrimaryActivityTrackerWindowController.h"
#include "client/UI/AddDevice/Wellness/ProfileFormatters.h"
#include "client/UI/AddDevice/tests/AddDeviceTestSupport.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestErrors.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

using namespace adddevicetest;

namespace {

constexpr quint32 kUnit = 3300001;

template <class T>
QList<T> sent(const FakeIpcClient& fake, const QByteArray& selector) {
  return fake.sentRecords<T>(selector);
}

Error consentError() { return testsupport::testError(QStringLiteral("ConsentService")); }

GetConsentContentResponse consentText(ConsentType type, QStringList bodies) {
  GetConsentContentResponse response;
  response.consentType = type;
  response.headline = QStringLiteral("Share <b>drive</b> data?");
  for (const QString& body : bodies) response.content << ConsentCopy{body, {}, {}};
  response.version = QStringLiteral("3.1");
  response.localeCode = QStringLiteral("en_GB");
  return response;
}

// The web pages the page would open.
class OpenedLinks {
 public:
  OpenedLinks()
      : mPrevious(web_links::setOpener([this](const QUrl& url) {
          opened << url;
          return true;
        })) {}
  ~OpenedLinks() { web_links::setOpener(mPrevious); }
  QList<QUrl> opened;

 private:
  web_links::Opener mPrevious;
};

class StepsTest : public Fixture {
 protected:
  StepsTest() {
    PendingItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device({.unit = kUnit})));
  }
  ~StepsTest() override { stack.setViewControllers({}); }

  DataCollectionViewController* consentPage(bool hasUpdate = false) {
    auto* page = new DataCollectionViewController(fake, PendingItem::sharedInstance(), hasUpdate);
    page->setDelegate(&wizard);
    show(page);
    return page;
  }
  void answerState(ConsentType type, quint32 unit, const std::optional<Error>& error = std::nullopt) {
    fire([&](IPCClientListener& l) {
      l.getConsentComplete(GetConsentResponse{type, kConsentStateGranted, unit, {}}, error);
    });
  }
  void answerText(const GetConsentContentResponse& response, const std::optional<Error>& error = std::nullopt) {
    fire([&](IPCClientListener& l) { l.getContentComplete(response, error); });
  }

  FakeWizardDelegate wizard;
};

// ---- Drive-log consent

TEST_F(StepsTest, TheConsentPageCountsOnlyItsDevicesAnswersAndJoinsTheText) {
  DataCollectionViewController* page = consentPage();
  const auto asked = sent<GetConsentRequest>(fake, "getConsent:");
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked.first(), (GetConsentRequest{kUnit, kConsentTypeAutomotiveGeneral, true}));
  EXPECT_TRUE(page->isLoading());
  EXPECT_TRUE(page->containerView()->isHidden());

  // Another unit's answer and another consent's are not this page's.
  answerState(kConsentTypeAutomotiveGeneral, kUnit + 1);
  answerState(kConsentTypeKinexaUpload, kUnit);
  answerState(kConsentTypeAutomotiveGeneral, kUnit + 1, consentError());
  EXPECT_EQ(fake.count("getContent:"), 0);
  EXPECT_EQ(wizard.navigations, 0);

  answerState(kConsentTypeAutomotiveGeneral, kUnit);
  const auto textAsked = sent<GetConsentContentRequest>(fake, "getContent:");
  ASSERT_EQ(textAsked.size(), 1);
  EXPECT_EQ(textAsked.first(), (GetConsentContentRequest{kConsentStateGranted, kConsentTypeAutomotiveGeneral}));
  answerText(consentText(kConsentTypeKinexaUpload, {QStringLiteral("Not this one")}));
  EXPECT_TRUE(page->isLoading());
  answerText(consentText(kConsentTypeAutomotiveGeneral, {QStringLiteral("First."), QStringLiteral("Second.")}));
  EXPECT_FALSE(page->isLoading());
  EXPECT_FALSE(page->containerView()->isHidden());
  EXPECT_EQ(page->messageText()->text(), QStringLiteral("First.\r\n\r\nSecond."));
  // The service's text is shown as it is, never as markup.
  EXPECT_EQ(page->titleText()->textFormat(), Qt::PlainText);
  EXPECT_EQ(page->titleText()->text(), QStringLiteral("Share <b>drive</b> data?"));
  EXPECT_EQ(wizard.navigations, 0);
}

TEST_F(StepsTest, AnAnswerIsSentOnceAndTheWizardMovesOnWithoutWaiting) {
  struct Case {
    const char* name;
    bool yes;
  };
  for (const Case& c : {Case{"yes", true}, Case{"no", false}}) {
    SCOPED_TRACE(c.name);
    fake.clearCalls();
    wizard.reset();
    DataCollectionViewController* page = consentPage();
    answerState(kConsentTypeAutomotiveGeneral, kUnit);
    answerText(consentText(kConsentTypeAutomotiveGeneral, {QStringLiteral("Text")}));
    QPushButton* button = c.yes ? page->yesButton() : page->noButton();
    button->click();
    button->click();
    (c.yes ? page->noButton() : page->yesButton())->click();
    const auto answers = sent<SetConsentRequest>(fake, "setConsent:");
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers.first().consented, c.yes);
    EXPECT_EQ(answers.first().unitId, kUnit);
    EXPECT_EQ(answers.first().consentType, kConsentTypeAutomotiveGeneral);
    EXPECT_EQ(answers.first().version, QStringLiteral("3.1"));
    EXPECT_EQ(answers.first().localeCode, QStringLiteral("en_GB"));
    EXPECT_TRUE(page->isSaving());
    EXPECT_EQ(wizard.navigations, 1);
    stack.setViewControllers({});
  }
}

TEST_F(StepsTest, WithoutStateOrTextTheWizardMovesOnWithoutAsking) {
  for (const bool textFails : {false, true}) {
    SCOPED_TRACE(textFails ? "the text" : "the state");
    fake.clearCalls();
    wizard.reset();
    consentPage();
    if (textFails) {
      answerState(kConsentTypeAutomotiveGeneral, kUnit);
      answerText(GetConsentContentResponse{}, consentError());
    } else {
      answerState(kConsentTypeAutomotiveGeneral, kUnit, consentError());
    }
    EXPECT_EQ(fake.count("setConsent:"), 0);
    EXPECT_EQ(wizard.navigations, 1);
    stack.setViewControllers({});
  }
}

TEST_F(StepsTest, AWebInstallChecksTheConnectionEvenAfterAFailedQuery) {
  struct Case {
    const char* name;
    int connectAnswer;
    int navigations;
    int cancels;
  };
  for (const Case& c : {Case{"connected", ConnectDeviceWindowController::kConnected, 1, 0},
                        Case{"cancelled", ConnectDeviceWindowController::kCancelled, 0, 1}}) {
    SCOPED_TRACE(c.name);
    int asked = 0;
    ConnectDeviceWindowController::setModalOverride([&](quint32 unit, ServiceClient&) {
      EXPECT_EQ(unit, kUnit);
      ++asked;
      return c.connectAnswer;
    });
    wizard.reset();
    consentPage(true);
    answerState(kConsentTypeAutomotiveGeneral, kUnit, consentError());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(wizard.navigations, c.navigations);
    EXPECT_EQ(wizard.cancels, c.cancels);
    EXPECT_EQ(fake.count("setConsent:"), 0);
    stack.setViewControllers({});
  }
  ConnectDeviceWindowController::setModalOverride({});
}

TEST_F(StepsTest, AFailedSaveIsToldOnceWhileThePageIsShown) {
  DataCollectionViewController* page = consentPage();
  answerState(kConsentTypeAutomotiveGeneral, kUnit);
  answerText(consentText(kConsentTypeAutomotiveGeneral, {QStringLiteral("Text")}));
  page->yesButton()->click();
  SetConsentResponse other{false, kConsentTypeAutomotiveGeneral, kConsentStateUnknown, kUnit + 1, {}};
  fire([&](IPCClientListener& l) { l.setConsentComplete(other, consentError()); });
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  SetConsentResponse mine{false, kConsentTypeAutomotiveGeneral, kConsentStateUnknown, kUnit, {}};
  fire([&](IPCClientListener& l) { l.setConsentComplete(mine, consentError()); });
  fire([&](IPCClientListener& l) { l.setConsentComplete(mine, consentError()); });
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().first().messageKey, QStringLiteral("ErrorSavingConsentTitle"));
  EXPECT_EQ(dialogs.alerts().first().buttonKeys, QStringList{QStringLiteral("OkButton")});
  EXPECT_EQ(fake.count("setConsent:"), 1);
}

// ---- Cellular data

TEST_F(StepsTest, TheCellularPageMovesOnEitherWayAndCopiesTheImeiAsItIs) {
  const QString imei = QStringLiteral("35-693803-564380-9");
  for (const bool connectFirst : {false, true}) {
    SCOPED_TRACE(connectFirst ? "connect, then next" : "skip");
    wizard.reset();
    auto* page = new CellularDataSetupViewController(imei);
    page->setDelegate(&wizard);
    show(page);
    EXPECT_EQ(page->currentView(), page->activationView());
    if (connectFirst) {
      page->findChild<QPushButton*>(QStringLiteral("verizonActivationConnect"))->click();
      EXPECT_EQ(page->currentView(), page->connectView());
      EXPECT_EQ(page->findChild<QLineEdit*>(QStringLiteral("IMEITextField"))->text(), imei);
      QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
      page->findChild<QPushButton*>(QStringLiteral("IMEICopyButton"))->click();
      const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
      ASSERT_NE(copied, nullptr);
      EXPECT_EQ(copied->text(), imei);
      EXPECT_EQ(copied->formats(), QStringList{QStringLiteral("text/plain")});
      EXPECT_EQ(wizard.navigations, 0);
      page->findChild<QPushButton*>(QStringLiteral("nextButton"))->click();
    } else {
      page->findChild<QPushButton*>(QStringLiteral("verizonActivationSkipButton"))->click();
    }
    EXPECT_EQ(wizard.navigations, 1);
    stack.setViewControllers({});
  }
}

TEST_F(StepsTest, TheCarriersPagesComeFromTheSettingsAndOnlyWebPagesOpen) {
  OpenedLinks links;
  auto& defaults = platform::UserDefaults::standard();
  {
    CellularDataSetupViewController page(QStringLiteral("356938035643809"));
    EXPECT_FALSE(CellularDataSetupViewController::carrierInfo().carrierName.isEmpty());
    const QUrl activation(page.activationURL());
    EXPECT_EQ(activation.path(), QStringLiteral("/bring-your-own-device/"));
    EXPECT_EQ(activation.fragment(), QStringLiteral("checkDevice"));
    EXPECT_EQ(QUrl(page.supportURL()).path(), QStringLiteral("/support/"));
    page.openCarrierClicked();
    page.contactSupportClicked();
    EXPECT_EQ(links.opened, (QList<QUrl>{activation, QUrl(page.supportURL())}));
  }
  links.opened.clear();
  defaults.setString(QStringLiteral("file:///etc/passwd"), client_settings::kCarrierActivationURLKey);
  {
    CellularDataSetupViewController page(QStringLiteral("356938035643809"));
    page.openCarrierClicked();
    EXPECT_TRUE(links.opened.isEmpty());
  }
  defaults.removeObjectForKey(client_settings::kCarrierActivationURLKey);
}

// ---- Profile fields

TEST(ProfileFormatters, WeightAndHeightKeepToAFewDigitsOfAPlausibleValue) {
  struct Case {
    const char* field;
    bool metric;
    const char* original;
    const char* proposed;
    bool accepted;
  };
  const Case cases[] = {
      {"weight", true, "45", "450", true},      {"weight", true, "45", "451", false},
      {"weight", true, "100", "1000", false},   {"weight", false, "99", "999", true},
      {"weight", false, "999", "9999", false},  {"weight", true, "", "", true},
      {"weight", true, "7", "7a", false},       {"weight", true, "", "-1", false},
      {"weight", false, "12345", "1234", true},  // shortening a pasted value
      {"weight", true, "12345", "12a4", false}, {"height", false, "1", "11", true},
      {"height", false, "1", "12", false},      {"height", false, "12", "123", false},
      {"height", true, "25", "250", true},      {"height", true, "250", "2500", false},
      {"height", true, "2500", "250", true},    {"height", false, "x", "", true},
      {"height", true, "17", "1.7", false},
  };
  WeightFormatter weight;
  HeightFormatter height;
  for (const Case& c : cases) {
    ProfileFieldFormatter& f = QByteArray(c.field) == "weight" ? static_cast<ProfileFieldFormatter&>(weight)
                                                               : static_cast<ProfileFieldFormatter&>(height);
    f.setIsMetric(c.metric);
    EXPECT_EQ(f.isPartialStringValid(QString::fromLatin1(c.proposed), QString::fromLatin1(c.original)), c.accepted)
        << c.field << (c.metric ? " metric " : " imperial ") << c.original << " -> " << c.proposed;
  }
}

TEST(ProfileFormatters, AsAFieldsValidatorTheyJudgeEachEditAgainstTheLastText) {
  QLineEdit field;
  auto* weight = new WeightFormatter(&field);
  field.setValidator(weight);
  QTest::keyClicks(&field, QStringLiteral("4a5x1"));
  EXPECT_EQ(field.text(), QStringLiteral("45"));  // 451 kg is too much
  QTest::keyClicks(&field, QStringLiteral("0"));
  EXPECT_EQ(field.text(), QStringLiteral("450"));
  weight->setIsMetric(false);
  QTest::keyClick(&field, Qt::Key_Backspace);
  QTest::keyClicks(&field, QStringLiteral("9"));
  EXPECT_EQ(field.text(), QStringLiteral("459"));
}

// ---- Preferred activity tracker

TEST_F(StepsTest, ThePreferredTrackerDialogAnswersYesOrNoAndLearnMoreLeavesItOpen) {
  OpenedLinks links;
  struct Case {
    const char* button;
    int code;
  };
  for (const Case& c : {Case{"yesButton", 1}, Case{"noButton", 0}}) {
    PrimaryActivityTrackerWindowController dialog;
    int ended = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int code) { ended = code; });
    dialog.show();
    settle();
    dialog.learnMoreLinkButton()->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ended, -1);
    dialog.findChild<QPushButton*>(QString::fromLatin1(c.button))->click();
    EXPECT_EQ(ended, c.code) << c.button;
    EXPECT_FALSE(dialog.isVisible());
  }
  ASSERT_EQ(links.opened.size(), 2);
  EXPECT_EQ(links.opened.first().path().right(18), QStringLiteral("en-US/help/how-to/"));
  EXPECT_EQ(links.opened.first().fragment(), QStringLiteral("preferred-tracker"));
  EXPECT_TRUE(links.opened.first().isValid());
}

// ---- For the reviewer

TEST_F(StepsTest, Snapshots) {
  window()->show();
  DataCollectionViewController* consent = consentPage();
  answerState(kConsentTypeAutomotiveGeneral, kUnit);
  GetConsentContentResponse text =
      consentText(kConsentTypeAutomotiveGeneral,
                  {QStringLiteral("Your Drive 52 can share how and where you drive with Dodoze to make traffic and "
                                  "map updates better."),
                   QStringLiteral("You can change this at any time in the device's privacy settings.")});
  text.headline = QStringLiteral("Share Your Drive Data?");
  answerText(text);
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-drive-log-consent")).isEmpty());
  EXPECT_FALSE(consent->containerView()->isHidden());
  auto* cellular = new CellularDataSetupViewController(QStringLiteral("356938035643809"));
  show(cellular);
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-cellular-activation")).isEmpty());
  cellular->connectClicked();
  settle();
  EXPECT_FALSE(snapshot(QStringLiteral("add-device-cellular-connect")).isEmpty());
  PrimaryActivityTrackerWindowController dialog;
  dialog.show();
  settle();
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(&dialog, QStringLiteral("add-device-preferred-tracker")).isEmpty());
}

}  // namespace
