// The help window (topics, the support code's clean-up, the status table, the time limit of a
// log report) and the About window (the update panels by state, check and install, the licence
// sheet, links that open only web pages).

#include "client/UI/AboutWindowController.h"
#include "client/UI/Shared/HelpWindowController.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/SheetAttachment.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/operation/DeviceOpProgress.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/AppUpdateErrors.h"
#include "platform/Bundle.h"
#include "platform/URLErrors.h"
#include "platform/UserDefaults.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

constexpr double kScale = 0.01;

// The code argument of each sendLogsToProductSupportWithCode: call.
QStringList sentCodes(const FakeIpcClient& fake) {
  QStringList codes;
  for (const auto& call : fake.calls()) {
    if (call.selector != "sendLogsToProductSupportWithCode:") continue;
    Decoder decoder(call.arguments);
    codes << decoder.decodeString();
  }
  return codes;
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.setListening(true);
    fake.setupConnection();
    env.useShippedStrings();
    client_settings::registerDefaultSettings();
  }
  // Hidden-ness of the status row: text, check mark, warning sign, spinner; submit enabled.
  static std::tuple<bool, bool, bool, bool, bool> statusRow(HelpWindowController& help) {
    return {!help.productSupportStatusLabel()->isHidden(), !help.productSupportCheckImage()->isHidden(),
            !help.productSupportWarningImage()->isHidden(), !help.spinner()->isHidden(),
            help.productSupportSubmitButton()->isEnabled()};
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  FakeIpcClient fake;
};

TEST_F(HelpTest, TwelveTopicsAndTheInitialOne) {
  HelpWindowController help(4, &fake);
  ASSERT_EQ(help.numberOfRows(), 12);
  EXPECT_EQ(help.helpItem(0).title(), "Getting Started");
  EXPECT_EQ(help.helpItem(11).title(), "Send Reports");
  EXPECT_EQ(help.selectedRow(), 4);
  EXPECT_EQ(help.shownTopicView(), help.helpItem(4).view());
  for (qint64 index : {-1, 12, 40}) {
    HelpWindowController other(index, &fake);
    EXPECT_EQ(other.selectedRow(), 0) << index;
  }
  EXPECT_GE(help.heightOfRow(0), HelpWindowController::kMinimumRowHeight);
  EXPECT_EQ(help.heightOfRow(12), 0);
  // The music topic names this system's music source, whatever the system's version.
  EXPECT_EQ(help.musicDuplicatePlaylistText()->text(), "Give each playlist in your Music folder a name of its own.");
  help.tableView()->setCurrentRow(10);
  EXPECT_EQ(help.selectedRow(), 10);
}

TEST_F(HelpTest, CodeIsCleanedUpAndEmptyCodesAreRefusedWithoutACall) {
  HelpWindowController help(HelpWindowController::kSendReportsTopic, &fake);
  help.productSupportTextField()->setText(QStringLiteral("  \n\t "));
  help.productSupportSubmitButton()->click();
  EXPECT_TRUE(sentCodes(fake).isEmpty());
  EXPECT_EQ(help.productSupportStatusLabel()->text(), "The code is not valid.");
  EXPECT_EQ(statusRow(help), std::make_tuple(true, false, true, false, true));

  help.productSupportTextField()->setText(QStringLiteral(" ab12-cd \n"));
  help.productSupportSubmitButton()->click();
  EXPECT_EQ(sentCodes(fake), QStringList{"AB12-CD"});
  EXPECT_TRUE(help.productSupportTextField()->text().isEmpty());
  EXPECT_EQ(statusRow(help), std::make_tuple(false, false, false, true, false)) << "sending";
}

TEST_F(HelpTest, StatusTable) {
  HelpWindowController help(HelpWindowController::kSendReportsTopic, &fake);
  help.resize(860, 560);
  struct Case {
    qint32 status;
    const char* text;
    bool check;
  };
  const Case cases[] = {{1, "Sent", true},
                        {2, "The code is not valid.", false},
                        {3, "Failed", false},
                        {4, "The code is valid, but there are no logs to send.", false}};
  for (const Case& c : cases) {
    help.productSupportTextField()->setText(QStringLiteral("code"));
    help.sendLogsToDodozePressed();
    fake.fire([&](IPCClientListener& l) { l.sendLogsToProductSupportWithCodeComplete(c.status); });
    EXPECT_EQ(help.productSupportStatusLabel()->text(), c.text);
    EXPECT_EQ(statusRow(help), std::make_tuple(true, c.check, !c.check, false, true)) << c.status;
    if (c.status == 1) ostrel::uitest::saveSnapshot(&help, QStringLiteral("help-send-reports"));
  }
  help.formatProductSupportVisibilities(0);
  EXPECT_EQ(statusRow(help), std::make_tuple(false, false, false, false, true));
  help.formatProductSupportVisibilities(7);
  EXPECT_EQ(statusRow(help), std::make_tuple(false, false, false, false, true));
}

TEST_F(HelpTest, NoAnswerInTimeShowsFailedAndALateAnswerStillShows) {
  platform::UserDefaults::standard().setObject(30.0, client_settings::kProductSupportSendTimeoutKey);  // 0.3 s here
  HelpWindowController help(HelpWindowController::kSendReportsTopic, &fake);
  help.productSupportTextField()->setText(QStringLiteral("code"));
  help.sendLogsToDodozePressed();
  EXPECT_TRUE(help.productSupportStatusLabel()->isHidden());
  ASSERT_TRUE(waitUntil([&] { return !help.productSupportStatusLabel()->isHidden(); }, 3s));
  EXPECT_EQ(help.productSupportStatusLabel()->text(), "Failed");
  EXPECT_TRUE(help.productSupportSubmitButton()->isEnabled());
  fake.fire([](IPCClientListener& l) { l.sendLogsToProductSupportWithCodeComplete(1); });
  EXPECT_EQ(help.productSupportStatusLabel()->text(), "Sent");
  platform::UserDefaults::standard().removeObjectForKey(client_settings::kProductSupportSendTimeoutKey);
}

// A page no browser takes (xdg-open finds none, or the opener cannot be asked) is told, with its
// address; one the browser takes says nothing.
TEST_F(HelpTest, APageNoBrowserOpensIsToldWithItsAddress) {
  ScriptedDialogRunner dialogs;
  const QUrl page(QStringLiteral("https://apps.zantrio.example/ostrel?sku=006-B2699-00"));
  QTemporaryDir bin;
  ASSERT_TRUE(bin.isValid());
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);
  const QString log = bin.filePath(QStringLiteral("asked"));
  const auto xdgOpen = [&](int exitCode) {
    const QString script = bin.filePath(QStringLiteral("xdg-open"));
    ostrel::test::writeFile(
        script, QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\nexit %2\n").arg(log).arg(exitCode).toUtf8());
    QFile::setPermissions(script, QFile::ExeOwner | QFile::ReadOwner | QFile::WriteOwner);
  };

  xdgOpen(0);
  EXPECT_TRUE(web_links::openWebLink(page));
  ASSERT_TRUE(waitUntil([&] { return ostrel::test::readFile(log).contains("sku=006-B2699-00"); }, 10s));
  // "kde-open5: not found": xdg-open ends with 3.
  xdgOpen(3);
  EXPECT_TRUE(web_links::openWebLink(page));
  ASSERT_TRUE(waitUntil([&] { return !dialogs.alerts().isEmpty(); }, 10s)) << "nothing was said";
  ASSERT_EQ(dialogs.alerts().size(), 1) << "the page the browser took was told too";
  EXPECT_EQ(dialogs.alerts().first().messageKey, QStringLiteral("NoBrowserTitle"));
  EXPECT_TRUE(dialogs.alerts().first().informativeText.contains(page.toString()))
      << dialogs.alerts().first().informativeText.toStdString();
  qputenv("PATH", oldPath);

  auto previous = web_links::setOpener([](const QUrl&) { return false; });
  EXPECT_FALSE(web_links::openWebLink(page));
  EXPECT_EQ(dialogs.alerts().size(), 2);
  // A refused address is no page to tell of.
  EXPECT_FALSE(web_links::openWebLink(QUrl(QStringLiteral("file:///etc/passwd"))));
  EXPECT_EQ(dialogs.alerts().size(), 2);
  web_links::setOpener(previous);
}

// A sheet begun on a page is a dialog of the page's window (no window of its own, no drawer)
// and comes up over the middle of that window.
TEST_F(HelpTest, ASheetIsADialogOfThePagesWindowShownOverIt) {
  QWidget window;
  window.setGeometry(200, 150, 900, 700);
  auto* page = new QWidget(&window);
  window.show();
  QDialog sheet;
  sheet.resize(300, 200);
  attachSheet(&sheet, page, {});
  sheet.show();
  EXPECT_EQ(sheet.parentWidget(), &window);
  EXPECT_EQ(sheet.windowType(), Qt::Dialog);
  EXPECT_LE((sheet.frameGeometry().center() - window.frameGeometry().center()).manhattanLength(), 40)
      << sheet.frameGeometry().x() << "," << sheet.frameGeometry().y();
  sheet.close();
}

// A modal window or an alert opened without an owner (a progress window of the music, an alert
// of a background task) is a dialog of the main window, shown over its middle: no taskbar entry
// of its own. One opened over a window of its own stays there.
TEST_F(HelpTest, AModalWindowWithoutAnOwnerIsADialogOfTheMainWindow) {
  QWidget main;
  main.setObjectName(QStringLiteral("MainWindow"));
  setProgramWindow(&main);
  main.setGeometry(200, 150, 900, 700);
  main.show();
  QWidget other;
  other.setGeometry(40, 40, 500, 400);
  other.show();
  QtDialogRunner runner;
  enum Kind { Window, Alert };
  const struct {
    const char* name;
    Kind kind;
    QWidget* owner;     // given when it is opened
    QWidget* expected;  // its parent while it runs
  } cases[] = {
      {"a window without an owner", Window, nullptr, &main},
      {"a window over another window", Window, &other, &other},
      {"an alert without an owner", Alert, nullptr, &main},
      {"an alert over another window", Alert, &other, &other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Question question;
    if (c.kind == Window) {
      auto* window = new QDialog(c.owner);
      window->setWindowTitle(QStringLiteral("Send to Device"));
      window->resize(300, 200);
      question = runner.open(window, nullptr, {});
    } else {
      question = runner.ask(AlertSpec{QStringLiteral("SyncComplete"), {}, {QStringLiteral("OkButton")}}, c.owner);
    }
    // Shown at once, and the runner returned: nothing waits for the answer.
    ASSERT_TRUE(question.isOpen());
    QWidget* shown = QApplication::activeModalWidget();
    ASSERT_NE(shown, nullptr);
    QWidget* parent = shown->parentWidget();
    const Qt::WindowType type = shown->windowType();
    const QString title = shown->windowTitle();
    const QPoint offCentre =
        parent ? shown->frameGeometry().center() - parent->window()->frameGeometry().center() : QPoint();
    question.end();
    EXPECT_FALSE(question.isOpen());
    if (c.kind == Alert) {
      EXPECT_EQ(title, localizedString(QStringLiteral("SyncComplete"))) << "titled with its message";
    }
    EXPECT_EQ(parent, c.expected);
    EXPECT_EQ(type, Qt::Dialog);
    EXPECT_LE(offCentre.manhattanLength(), 40) << offCentre.x() << "," << offCentre.y();
  }
}

TEST_F(HelpTest, LinksOpenOnlyWebPages) {
  QList<QUrl> opened;
  auto previous = web_links::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  HelpWindowController help(4, &fake);
  help.antPairClicked();
  platform::UserDefaults::standard().setString(QStringLiteral("file:///etc/passwd"),
                                               client_settings::kAntTroubleshootingPageURLKey);
  help.antPairClicked();
  platform::UserDefaults::standard().setString(QStringLiteral("dodozeostrel://launch?deviceid=1"),
                                               client_settings::kAntTroubleshootingPageURLKey);
  help.antPairClicked();
  platform::UserDefaults::standard().removeObjectForKey(client_settings::kAntTroubleshootingPageURLKey);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened.at(0).scheme(), "https");
  web_links::setOpener(previous);
}

// ---- About

AppUpdateProgress progressOf(qint32 state, double percent = 0, const QString& version = {}) {
  AppUpdateProgress progress;
  progress.setState(state);
  progress.setPercentDownloaded(percent);
  if (!version.isEmpty()) progress.setUserInfo(AppUpdateInfo{version});
  return progress;
}

class AboutTest : public HelpTest {};

TEST_F(AboutTest, PanelsByState) {
  struct Case {
    std::optional<AppUpdateProgress> progress;
    bool onLoad;
    const char* panel;
  };
  const Case cases[] = {
      {std::nullopt, true, "checkForUpdatesView"},        {progressOf(0), true, "checkForUpdatesView"},
      {progressOf(4), true, "checkForUpdatesView"},  // a failure is shown only when it happens
      {progressOf(1), true, "checkingUpdatesView"},       {progressOf(2, 42), true, "downloadView"},
      {progressOf(3, 100, "26.1"), true, "downloadView"}, {progressOf(0), false, "upToDateView"},
      {progressOf(4), false, "downloadFailedView"},
  };
  for (const Case& c : cases) {
    if (c.progress) {
      fake.replyOptional("applicationUpdateProgress", c.progress);
    } else {
      fake.setReply("applicationUpdateProgress", {});
    }
    AboutWindowController about(&fake);
    if (!c.onLoad) about.applicationUpdateProgressChanged(*c.progress);
    ASSERT_NE(about.shownPanel(), nullptr);
    EXPECT_EQ(about.shownPanel()->objectName(), c.panel) << (c.progress ? c.progress->state() : -1) << " " << c.onLoad;
  }
}

TEST_F(AboutTest, DownloadAndReadyPanels) {
  fake.replyOptional("applicationUpdateProgress", std::optional<AppUpdateProgress>(progressOf(2, 42)));
  AboutWindowController about(&fake);
  about.resize(420, 480);
  EXPECT_EQ(about.downloadProgress()->value(), 42);
  EXPECT_TRUE(about.installButton()->isHidden());
  EXPECT_FALSE(about.downloadProgress()->isHidden());
  EXPECT_EQ(about.downloadStatusLabel()->text(), "Downloading update…");
  ostrel::uitest::saveSnapshot(&about, QStringLiteral("about-state-2"));

  fake.fire([](IPCClientListener& l) { l.applicationUpdateProgressChanged(progressOf(3, 100, "26.1")); });
  EXPECT_EQ(about.shownPanel(), about.downloadView());
  EXPECT_EQ(about.downloadStatusLabel()->text(), "Dodoze Ostrel 26.1 is ready to install.");
  EXPECT_FALSE(about.installButton()->isHidden());
  EXPECT_TRUE(about.downloadProgress()->isHidden());
  ostrel::uitest::saveSnapshot(&about, QStringLiteral("about-state-3"));
  about.installButton()->click();
  EXPECT_EQ(fake.count("installApplicationUpdate:"), 1);
}

TEST_F(AboutTest, CheckShowsCheckingAtOnceAndListensOnlyWhileOpen) {
  auto about = std::make_unique<AboutWindowController>(&fake);
  EXPECT_EQ(fake.listenerCount(), 1);
  about->checkUpdatesButton()->click();
  EXPECT_EQ(about->shownPanel(), about->checkingUpdatesView());
  EXPECT_EQ(fake.count("checkForApplicationUpdate:"), 1);
  about->close();
  EXPECT_EQ(fake.listenerCount(), 0);
  EXPECT_EQ(about->versionLabel()->text(), "Version " + platform::Bundle::main().shortVersionString());
  ASSERT_EQ(about->privacyPolicyButtons().size(), 4);
  EXPECT_EQ(about->privacyPolicyButtons().at(1)->text(), "Kinexa Privacy Policy");
}

// A keyboard user who checks for updates hears how the check goes: the focus goes from the button
// to the words "checking", then to the result's words (up to date, the failure with Try Again
// after it, an update ready with Install after it), each read by its text; Try Again by keys does
// the same.
TEST_F(AboutTest, TheCheckByKeysPutsTheFocusOnItsResultsWords) {
  AboutWindowController about(&fake);
  about.show();
  about.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&about));
  const auto focusedText = [&] {
    const auto* label = qobject_cast<const QLabel*>(QApplication::focusWidget());
    return label ? label->text() : QStringLiteral("(no words have the focus)");
  };
  about.checkUpdatesButton()->setFocus(Qt::TabFocusReason);
  QTest::keyClick(about.checkUpdatesButton(), Qt::Key_Space);
  EXPECT_EQ(focusedText(), localizedString(QStringLiteral("AppCheckingForUpdates")));
  fake.fire([](IPCClientListener& l) { l.applicationUpdateProgressChanged(progressOf(kAppUpdateFailed)); });
  EXPECT_EQ(about.shownPanel(), about.downloadFailedView());
  EXPECT_EQ(focusedText(), about.failureLabel()->text());
  EXPECT_FALSE(focusedText().isEmpty());
  // Tab goes on to Try Again; pressed, the check starts again and tells its end.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  auto* tryAgain = qobject_cast<QPushButton*>(QApplication::focusWidget());
  ASSERT_TRUE(tryAgain);
  EXPECT_EQ(tryAgain->text(), localizedString(QStringLiteral("TryAgain")));
  QTest::keyClick(tryAgain, Qt::Key_Space);
  EXPECT_EQ(focusedText(), localizedString(QStringLiteral("AppCheckingForUpdates")));
  fake.fire([](IPCClientListener& l) { l.applicationUpdateProgressChanged(progressOf(kAppUpdateIdle)); });
  EXPECT_EQ(about.shownPanel(), about.upToDateView());
  EXPECT_EQ(focusedText(), localizedString(QStringLiteral("AppUpToDate")));
  fake.fire([](IPCClientListener& l) { l.applicationUpdateProgressChanged(progressOf(kAppUpdateReady, 100, "26.1")); });
  EXPECT_EQ(focusedText(), about.downloadStatusLabel()->text());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), about.installButton());
}

// No dead spinner: a check that gets no answer in time, or that has no service to ask, ends in
// the failed panel with its cause; an answer before the time-out stops it.
TEST_F(AboutTest, ACheckWithoutAnAnswerEndsInTheFailedPanelWithItsCause) {
  AboutWindowController about(&fake);
  about.checkUpdatesButton()->click();
  EXPECT_EQ(about.shownPanel(), about.checkingUpdatesView());
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return about.shownPanel() == about.downloadFailedView(); }, 5s));
  EXPECT_EQ(about.failureLabel()->text(), localizedString(QStringLiteral("AppUpdateCheckNoAnswer")));
  ostrel::uitest::saveSnapshot(&about, QStringLiteral("about-check-no-answer"));

  about.checkUpdatesButton()->click();
  fake.fire([](IPCClientListener& l) { l.applicationUpdateProgressChanged(progressOf(0)); });
  EXPECT_EQ(about.shownPanel(), about.upToDateView());
  EXPECT_FALSE(about.isWaitingForCheck());

  fake.loseConnection();
  about.checkUpdatesButton()->click();
  EXPECT_EQ(about.shownPanel(), about.downloadFailedView());
  EXPECT_EQ(about.failureLabel()->text(), localizedString(QStringLiteral("AppUpdateCheckNoService")));
}

// A failed update says which version was found and what failed, as the service reported it.
TEST_F(AboutTest, AFailedUpdateSaysWhichVersionAndWhatFailed) {
  const auto failed = [](const QString& version, const std::optional<Error>& error) {
    AppUpdateProgress progress = progressOf(kAppUpdateFailed, 0, version);
    AppUpdateInfo info = progress.userInfo();
    info.error = error;
    progress.setUserInfo(info);
    return progress;
  };
  const Error lost = Error::errorWithDomain(QString::fromLatin1(kURLErrorDomain), kURLErrorNotConnectedToInternet,
                                            QStringLiteral("No network."));
  const struct {
    const char* name;
    AppUpdateProgress progress;
    QString text;
  } cases[] = {
      {"no signature", failed("7.3.0", appUpdateError(kVastelAppUpdateNoSignatureError, QStringLiteral("none"))),
       fillText(QStringLiteral("AppUpdateNoSignature"), {"7.3.0"})},
      {"a signature of another key",
       failed("7.3.0", appUpdateError(kVastelAppUpdateSignatureError, QStringLiteral("bad"))),
       fillText(QStringLiteral("AppUpdateBadSignature"), {"7.3.0"})},
      {"a damaged file", failed("7.3.0", appUpdateError(kVastelAppUpdateChecksumError, QStringLiteral("md5"))),
       fillText(QStringLiteral("AppUpdateDamaged"), {"7.3.0"})},
      {"a failed download", failed("7.3.0", lost),
       fillText(QStringLiteral("AppUpdateDownloadFailed"), {"7.3.0"}) + " No network."},
      {"a failed check", failed({}, lost), fillText(QStringLiteral("AppUpdateCheckFailed"), {"No network."})},
  };
  AboutWindowController about(&fake);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    about.checkUpdatesButton()->click();
    fake.fire([&](IPCClientListener& l) { l.applicationUpdateProgressChanged(c.progress); });
    EXPECT_EQ(about.shownPanel(), about.downloadFailedView());
    EXPECT_EQ(about.failureLabel()->text(), c.text);
    EXPECT_TRUE(about.failureLabel()->text().contains(QLatin1String("7.3.0")) || QString(c.name) == "a failed check");
  }
  about.checkUpdatesButton()->click();
  fake.fire([&](IPCClientListener& l) { l.applicationUpdateProgressChanged(cases[0].progress); });
  ostrel::uitest::saveSnapshot(&about, QStringLiteral("about-update-without-signature"));
}

// The update area is as wide as a failure's text; the other panels' contents stand together in
// its middle, and Check for Updates keeps the width of its title instead of running across it.
TEST_F(AboutTest, PanelsStandInTheMiddleAndTheButtonKeepsItsWidth) {
  AboutWindowController about(&fake);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  QPushButton* check = about.checkUpdatesButton();
  ostrel::uitest::saveSnapshot(&about, QStringLiteral("about-check-for-updates"));
  const struct {
    const char* name;
    std::function<void()> reach;
    QWidget* panel;
  } cases[] = {
      {"check for updates", [] {}, about.checkForUpdatesView()},
      {"checking", [&] { check->click(); }, about.checkingUpdatesView()},
      {"up to date",
       [&] { fake.fire([](IPCClientListener& l) { l.applicationUpdateProgressChanged(progressOf(0)); }); },
       about.upToDateView()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.reach();
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(about.shownPanel(), c.panel);
    QRect drawn;
    for (QWidget* child : c.panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isVisible()) continue;
      EXPECT_LE(child->width(), child->sizeHint().width()) << child->metaObject()->className() << " is stretched";
      drawn |= QRect(child->mapTo(&about, QPoint()), child->size());
    }
    ASSERT_FALSE(drawn.isEmpty());
    EXPECT_NEAR(drawn.center().x(), about.rect().center().x(), 2) << "the panel's contents stand aside";
  }
}

// The failure comes while the window is open (the user clicked Check for Updates in it): the
// window makes room for the whole text.
TEST_F(AboutTest, AFailureInTheOpenWindowHasRoomForItsWholeText) {
  AboutWindowController about(&fake);
  about.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
  const QRect before = about.geometry();
  about.checkUpdatesButton()->click();
  AppUpdateProgress failed = progressOf(kAppUpdateFailed, 0, QStringLiteral("7.3.0"));
  AppUpdateInfo info = failed.userInfo();
  info.error = appUpdateError(kVastelAppUpdateNoSignatureError, QStringLiteral("none"));
  failed.setUserInfo(info);
  fake.fire([&](IPCClientListener& l) { l.applicationUpdateProgressChanged(failed); });
  QLabel* text = about.failureLabel();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return text->isVisible(); }));
  QCoreApplication::sendPostedEvents();
  EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the text is cut";
  EXPECT_GE(text->width(), 240);
  // The lines come without the window jumping: same width, same centre over the main window.
  EXPECT_EQ(about.width(), before.width()) << "the window grew wider";
  EXPECT_EQ(about.geometry().center().x(), before.center().x());
  EXPECT_NEAR(about.geometry().center().y(), before.center().y(), 1);
  ostrel::uitest::saveSnapshot(&about, QStringLiteral("about-update-failed-in-the-open-window"));
}

TEST_F(AboutTest, LicenceSheetShowsFourShippedTexts) {
  ScriptedDialogRunner dialogs;
  AboutWindowController about(&fake);
  about.showCopyrights();
  CopyrightWindowController* sheet = about.copyrightController();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(CopyrightWindowController::titleForRow(0), "Google Protocol Buffers");
  EXPECT_EQ(CopyrightWindowController::titleForRow(1), "PCRE2");
  EXPECT_EQ(CopyrightWindowController::titleForRow(2), "Qt Widgets");
  EXPECT_EQ(CopyrightWindowController::titleForRow(3), "LibMTP");
  EXPECT_TRUE(CopyrightWindowController::titleForRow(4).isEmpty());
  EXPECT_TRUE(sheet->displayedCopyright().contains("Google Inc."));
  const QStringList marks = {"Google Inc.", "University of Cambridge", "LESSER GENERAL PUBLIC LICENSE",
                             "Lesser General Public"};
  for (int row = 0; row < 4; ++row) {
    sheet->selectRow(row);
    EXPECT_TRUE(sheet->displayedCopyright().contains(marks.at(row), Qt::CaseInsensitive)) << row;
  }
  sheet->selectRow(-1);
  EXPECT_TRUE(sheet->displayedCopyright().contains("Lesser General Public", Qt::CaseInsensitive))
      << "no row keeps the text";

  // Each text keeps its own line breaks and no others: the view breaks no line, and every line
  // of every text fits in it, so none runs off to the side.
  sheet->show();
  QCoreApplication::processEvents();
  QTextBrowser* view = sheet->textView();
  EXPECT_EQ(view->lineWrapMode(), QTextEdit::NoWrap);
  const QFontMetrics metrics(view->font());
  const int room = view->viewport()->width() - 2 * int(view->document()->documentMargin());
  for (int row = 0; row < 4; ++row) {
    SCOPED_TRACE(row);
    sheet->selectRow(row);
    for (const QString& line : sheet->displayedCopyright().split(QLatin1Char('\n')))
      ASSERT_LE(metrics.horizontalAdvance(line), room) << line.toStdString();
  }
  sheet->findChild<QListWidget*>()->setCurrentRow(2);
  ostrel::uitest::saveSnapshot(sheet, QStringLiteral("CopyrightWindowController"));
}

}  // namespace
