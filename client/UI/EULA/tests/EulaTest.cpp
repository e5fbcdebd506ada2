// Licence agreements: which agreements are asked for, the sheet against the simulator's own
// agreement pages on the web engine (accept, cancel, row heights), and the rules of the
// agreement page (addresses, links, no page scripts, the restyling, the request's language).

#include "client/UI/EULA/EulaPages.h"
#include "client/UI/EULA/EulaViewController.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/EulaWindowController.h"
#include "client/UI/Util/TicketCapture.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Util/WebPageSupport.h"
#include "client/UI/Widgets/ButtonKeys.h"
#include "client/Util/SheetAttachment.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using ostrel::test::waitUntil;
using namespace std::chrono_literals;

namespace {

struct PlainUpdate {
  std::optional<QUrl> eulaUrl() const { return url; }
  std::optional<QUrl> url;
};

struct ListUpdate {
  static constexpr bool kCarriesEulaList = true;
  QList<QUrl> eulaUrls() const { return urls; }
  QList<QUrl> urls;
};

QList<QUrl> urls(std::initializer_list<const char*> texts) {
  QList<QUrl> out;
  for (const char* t : texts) out << QUrl(QString::fromLatin1(t));
  return out;
}

class EulaTest : public ::testing::Test {
 protected:
  EulaAgent& agent = EulaAgent::sharedInstance();
  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
};

TEST_F(EulaTest, UnacceptedAgreementsAreListedOnceInFirstSeenOrder) {
  agent.acceptEulas(urls({"https://a.example/accepted"}));
  const QVariantList entries = {QStringLiteral("https://a.example/one"),
                                QUrl("https://a.example/two"),
                                QStringLiteral("https://a.example/one"),
                                QString(),
                                QStringLiteral("http://exa mple.com/bad"),
                                QStringLiteral("https://a.example/accepted"),
                                QUrl("https://a.example/two")};
  EXPECT_EQ(agent.getUnacceptedEulas(entries), urls({"https://a.example/one", "https://a.example/two"}));
}

TEST_F(EulaTest, AgreementsOfUpdates) {
  const QList<PlainUpdate> plain = {{QUrl("https://a.example/maps")},
                                    {std::nullopt},
                                    {QUrl("https://a.example/maps")},
                                    {QUrl("https://a.example/software")}};
  EXPECT_EQ(agent.getUnacceptedEulasForUpdates(plain), urls({"https://a.example/maps", "https://a.example/software"}));
  const QList<ListUpdate> lists = {{urls({"https://a.example/region-1", "https://a.example/maps"})}};
  EXPECT_EQ(agent.getUnacceptedEulasForUpdates(lists), urls({"https://a.example/region-1", "https://a.example/maps"}));
}

TEST_F(EulaTest, NothingToAcceptAnswersAtOnceWithoutAWindow) {
  std::optional<bool> cancelled;
  agent.showEulaModalForUpdates(QList<PlainUpdate>{{std::nullopt}, {std::nullopt}}, fake,
                                [&](bool c) { cancelled = c; });
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(*cancelled);
  EXPECT_TRUE(dialogs.sheets().isEmpty());
}

// The page's text as the program's script world reads it (the page's own scripts are off).
QString pageText(QWidget* page) {
  auto* eula = qobject_cast<EulaViewController*>(page);
  if (!eula) return {};
  std::optional<QString> text;
  eula->evaluate(QStringLiteral("document.body ? document.body.innerText : ''"),
                 [&](const QVariant& value) { text = value.toString(); });
  waitUntil([&] { return text.has_value(); }, 10s);
  return text.value_or(QString());
}

class EulaSheetTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    prepareWebEngineForUser();
    registerEulaPages();
    mainWindow.setObjectName(QStringLiteral("MainWindow"));
    setProgramWindow(&mainWindow);
    mainWindow.resize(900, 700);
    mainWindow.show();
  }
  QUrl page(const QString& name) const { return simulator->url(QStringLiteral("/eula/") + name); }
  EulaWindowController* sheet() const { return qobject_cast<EulaWindowController*>(dialogs.openSheet()); }
  static EulaViewController* row(EulaWindowController* window, int index) {
    return qobject_cast<EulaViewController*>(window->itemForRow(index));
  }
  bool loaded(EulaWindowController* window) const {
    for (int index = 0; index < window->numberOfRows(); ++index)
      if (row(window, index)->isLoading()) return false;
    return true;
  }

  EulaAgent& agent = EulaAgent::sharedInstance();
  ostrel::uitest::UiTestEnvironment env;
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  QMainWindow mainWindow;
};

TEST_F(EulaSheetTest, AcceptingRemembersEveryAgreementShownForTheRun) {
  env.useShippedStrings();
  std::optional<bool> cancelled;
  agent.showEulaModalForUrls({page("software"), page("maps")}, fake, [&](bool c) { cancelled = c; });
  EulaWindowController* window = sheet();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->parentWidget(), &mainWindow);
  EXPECT_TRUE(window->isModal());
  ASSERT_TRUE(waitUntil([&] { return loaded(window); }, 20s));
  ASSERT_EQ(window->numberOfRows(), 2);
  EXPECT_EQ(window->itemForRow(2), nullptr);
  EXPECT_TRUE(row(window, 0)->isFirstEula());
  EXPECT_FALSE(row(window, 1)->isFirstEula());
  // Only the first page sits at the top without space above it.
  EXPECT_EQ(row(window, 0)->topSpacing(), 0);
  EXPECT_GT(row(window, 1)->topSpacing(), 0);
  const QString text = pageText(window->itemForRow(0));
  EXPECT_TRUE(text.contains("Dodoze Software License Agreement")) << text.toStdString();
  EXPECT_TRUE(pageText(window->itemForRow(1)).contains("Map Data"));
  QCoreApplication::processEvents();
  EXPECT_EQ(window->itemForRow(0)->height(), window->tableView()->viewport()->height() / 2);
  // The picture only: the pages paint a moment after their load.
  EXPECT_TRUE(ostrel::uitest::webPagesDrawn(window));
  ostrel::uitest::saveSnapshot(window, QStringLiteral("licence-sheet"));
  EXPECT_TRUE(window->acceptButton()->isEnabled()) << "every agreement is shown";
  EXPECT_EQ(window->title()->text(), "License Agreements");
  EXPECT_EQ(window->acceptButton()->text(), "Accept");

  window->acceptButton()->click();
  ASSERT_TRUE(cancelled.has_value());
  EXPECT_FALSE(*cancelled);
  EXPECT_TRUE(agent.isAccepted(page("software")));
  EXPECT_TRUE(agent.isAccepted(page("maps")));
  // Accepted in this run: not asked again.
  std::optional<bool> again;
  const qsizetype sheetsBefore = dialogs.sheets().size();
  agent.showEulaModalForUrls({page("software"), page("maps").toString()}, fake, [&](bool c) { again = c; });
  EXPECT_EQ(again, std::optional<bool>(false));
  EXPECT_EQ(dialogs.sheets().size(), sheetsBefore);
}

// Return accepts the shown agreements wherever the keyboard is in the window: Cancel, which the
// keyboard reaches when the Try Again of a page that failed once goes away, does not take the
// default from Accept.
TEST_F(EulaSheetTest, AcceptStaysTheDefaultButtonWhenCancelHasTheKeyboard) {
  env.useShippedStrings();
  std::optional<bool> cancelled;
  agent.showEulaModalForUrls({page("software")}, fake, [&](bool c) { cancelled = c; });
  EulaWindowController* window = sheet();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(waitUntil([&] { return loaded(window) && window->acceptButton()->isEnabled(); }, 20s));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  window->cancelButton()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(waitUntil([&] { return window->cancelButton()->hasFocus(); }, 5s));
  EXPECT_TRUE(window->acceptButton()->isDefault()) << "Return would cancel";
  EXPECT_FALSE(window->cancelButton()->isDefault());
  window->cancelButton()->click();
  EXPECT_EQ(cancelled, std::optional<bool>(true));
}

// An agreement that does not load is never shown blank: its place says it could not be loaded,
// with a way to try again, and Accept stays off while any agreement is not on screen.
TEST_F(EulaSheetTest, AnAgreementThatFailsToLoadSaysSoOffersARetryAndCannotBeAccepted) {
  env.useShippedStrings();
  std::optional<bool> cancelled;
  agent.showEulaModalForUrls({page("software"), page("missing-page")}, fake, [&](bool c) { cancelled = c; });
  EulaWindowController* window = sheet();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->acceptButton()->isEnabled()) << "nothing is shown yet";
  ASSERT_TRUE(waitUntil([&] { return loaded(window); }, 20s));
  EulaViewController* good = row(window, 0);
  EulaViewController* missing = row(window, 1);
  ASSERT_TRUE(waitUntil([&] { return good->agreementShown(); }, 20s));
  EXPECT_FALSE(missing->agreementShown());
  EXPECT_TRUE(missing->loadError()->isVisible());
  EXPECT_FALSE(missing->webView()->isVisible()) << "no blank page";
  EXPECT_TRUE(missing->retryButton()->isVisible());
  EXPECT_EQ(missing->retryButton()->text(), "Try Again");
  EXPECT_FALSE(window->acceptButton()->isEnabled()) << "an agreement not shown cannot be accepted";
  ostrel::uitest::saveSnapshot(window, QStringLiteral("licence-sheet-load-failed"));

  // Trying again asks for the page again.
  const auto asked = [&] {
    int n = 0;
    for (const auto& request : received())
      if (request.path == "/eula/missing-page") ++n;
    return n;
  };
  const int before = asked();
  missing->retryButton()->click();
  ASSERT_TRUE(waitUntil([&] { return asked() > before && !missing->isLoading(); }, 20s));
  EXPECT_TRUE(missing->loadError()->isVisible());
  EXPECT_FALSE(window->acceptButton()->isEnabled());
  window->cancelButton()->click();
  EXPECT_EQ(cancelled, std::optional<bool>(true));
}

// Try Again pressed by keys keeps the keyboard on the agreement while it loads, and on Try Again
// when it fails again: never on Cancel, so a Return to go on does not end the window.
TEST_F(EulaSheetTest, TryAgainByKeysKeepsTheKeyboardOffCancel) {
  env.useShippedStrings();
  button_keys::install();
  std::optional<bool> cancelled;
  agent.showEulaModalForUrls({page("missing-page")}, fake, [&](bool c) { cancelled = c; });
  EulaWindowController* window = sheet();
  ASSERT_NE(window, nullptr);
  EulaViewController* missing = row(window, 0);
  ASSERT_TRUE(waitUntil([&] { return missing->retryButton()->isVisible(); }, 20s));
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  const auto focusIn = [&](QWidget* part) {
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == part || part->isAncestorOf(focus));
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    missing->retryButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return missing->retryButton()->hasFocus(); }, 5s));
    QTest::keyClick(missing->retryButton(), round == 0 ? Qt::Key_Space : Qt::Key_Return);
    EXPECT_TRUE(focusIn(missing->webView())) << "the keyboard left the agreement as it loads";
    ASSERT_TRUE(waitUntil([&] { return !missing->isLoading() && missing->retryButton()->isVisible(); }, 20s));
    EXPECT_EQ(QApplication::focusWidget(), missing->retryButton()) << "the keyboard went on past Try Again";
    EXPECT_FALSE(window->cancelButton()->hasFocus());
  }
  EXPECT_FALSE(cancelled.has_value()) << "a Return ended the window";
  window->cancelButton()->click();
}

TEST_F(EulaSheetTest, CancellingRemembersNothing) {
  std::optional<bool> cancelled;
  agent.showEulaModalForUrls({page("content")}, fake, [&](bool c) { cancelled = c; });
  EulaWindowController* window = sheet();
  ASSERT_NE(window, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(window->itemForRow(0)->height(), window->tableView()->viewport()->height())
      << "one agreement fills the list";
  window->cancelButton()->click();
  EXPECT_EQ(cancelled, std::optional<bool>(true));
  EXPECT_FALSE(agent.isAccepted(page("content")));
  EXPECT_EQ(agent.getUnacceptedEulas({page("content")}), QList<QUrl>{page("content")});
}

TEST_F(EulaSheetTest, ThreeAgreementsScroll) {
  agent.showEulaModalForUrls({page("software"), page("maps"), page("content")}, fake, [](bool) {});
  EulaWindowController* window = sheet();
  ASSERT_NE(window, nullptr);
  QCoreApplication::processEvents();
  const int viewport = window->tableView()->viewport()->height();
  EXPECT_EQ(window->heightOfRow(), viewport / 2);
  EXPECT_GT(window->tableView()->verticalScrollBar()->maximum(), 0) << "the third agreement is reached by scrolling";
  window->cancelButton()->click();
}

// The page is fetched with the client headers and the locale's identifier as its language; its
// own scripts do not run; the restyling gives it the program's font; its links go to the
// browser, web links only.
TEST_F(EulaSheetTest, ThePageIsRestyledWithoutItsScriptsAndItsLinksGoToTheBrowser) {
  QList<QUrl> opened;
  const auto previous = web_links::setOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  EulaViewController view(page("software"), true);
  view.resize(600, 400);
  view.show();
  ASSERT_TRUE(waitUntil([&] { return !view.isLoading(); }, 20s));
  EXPECT_EQ(view.url(), page("software"));
  EXPECT_FALSE(view.defaultEulaText().isEmpty());
  webtest::ReceivedRequest sent;
  for (const auto& request : received())
    if (request.path == "/eula/software") sent = request;
  EXPECT_EQ(sent.path, "/eula/software");
  EXPECT_EQ(sent.headers.value("accept-language"), QLocale::system().name());
  EXPECT_FALSE(sent.headers.value("user-agent").isEmpty());

  std::optional<QVariantList> seen;
  view.evaluate(QStringLiteral("[document.title, document.getElementsByTagName('style').length, "
                               "getComputedStyle(document.body).fontFamily]"),
                [&](const QVariant& value) { seen = value.toList(); });
  ASSERT_TRUE(waitUntil([&] { return seen.has_value(); }, 10s));
  ASSERT_EQ(seen->size(), 3);
  EXPECT_EQ(seen->at(0).toString(), "Dodoze Software License Agreement") << "the page's script did not run";
  EXPECT_EQ(seen->at(1).toInt(), 1);
  EXPECT_TRUE(seen->at(2).toString().contains(view.defaultFontFamily())) << seen->at(2).toString().toStdString();

  // A link of the agreement opens in the browser; the page stays.
  for (const char* link : {"https://www.dodoze.com/legal", "file:///etc/passwd"}) {
    bool done = false;
    view.evaluate(QStringLiteral("location.href = '%1'; true").arg(QLatin1String(link)),
                  [&](const QVariant&) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 10s));
  }
  ASSERT_TRUE(waitUntil([&] { return !opened.isEmpty(); }, 10s));
  QCoreApplication::processEvents();
  EXPECT_EQ(opened, QList<QUrl>{QUrl("https://www.dodoze.com/legal")});
  EXPECT_TRUE(pageText(&view).contains("Dodoze Software License Agreement"));
  web_links::setOpener(previous);
}

TEST_F(EulaSheetTest, RefusedAndMissingAddressesEndTheLoadAndClearTheAddress) {
  for (const QUrl& url : {QUrl("http://example.com/eula"), QUrl("file:///etc/passwd"), page("missing-page")}) {
    SCOPED_TRACE(url.toString().toStdString());
    const qsizetype before = received().size();
    EulaViewController view(url, true);
    std::optional<bool> ok;
    QObject::connect(&view, &EulaViewController::loadFinished, [&](bool finished) { ok = finished; });
    ASSERT_TRUE(waitUntil([&] { return ok.has_value(); }, 20s));
    EXPECT_FALSE(*ok);
    EXPECT_TRUE(view.url().isEmpty());
    EXPECT_FALSE(view.isLoading());
    if (url.scheme() != "http" || url.host() != "127.0.0.1") {
      EXPECT_EQ(received().size(), before) << "nothing was sent";
    }
  }
}

TEST(EulaAddresses, OnlyHttpsOrTheComputerItself) {
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {
      {"https://static.dodoze.com/eula/en.html", true},
      {"http://127.0.0.1:8080/eula/software", true},
      {"http://localhost/eula", true},
      {"http://[::1]:9000/eula", true},
      {"http://static.dodoze.com/eula/en.html", false},
      {"ftp://static.dodoze.com/eula.txt", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:legal@dodoze.com", false},
      {"https:///nohost", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSecureWebAddress(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

}  // namespace
