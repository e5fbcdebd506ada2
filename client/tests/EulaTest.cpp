// Licence agreements: which agreements are asked for, the sheet against the simulator's own
// agreement pages (accept, cancel, row heights), and the rules of the agreement view (addresses,
// size, links, no remote resources).

#include "client/UI/EULA/EulaAgent.h"
#include "client/UI/EULA/EulaErrors.h"
#include "client/UI/EULA/EulaViewController.h"
#include "client/UI/EULA/EulaWindowController.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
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

class EulaSheetTest : public EulaTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(simulator.isRunning());
    mainWindow.setObjectName(QStringLiteral("MainWindow"));
    mainWindow.resize(900, 700);
    mainWindow.show();
  }
  QUrl page(const QString& name) const { return simulator.url(QStringLiteral("/eula/") + name); }
  EulaWindowController* sheet() const { return qobject_cast<EulaWindowController*>(dialogs.openSheet()); }
  bool loaded(EulaWindowController* window) const {
    for (int row = 0; row < window->numberOfRows(); ++row)
      if (!window->itemForRow(row)->isLoaded() && !window->itemForRow(row)->loadError()) return false;
    return true;
  }

  ostrel::test::Simulator simulator;
  QMainWindow mainWindow;
};

TEST_F(EulaSheetTest, AcceptingRemembersEveryAgreementShownForTheRun) {
  std::optional<bool> cancelled;
  agent.showEulaModalForUrls({page("software"), page("maps")}, fake, [&](bool c) { cancelled = c; });
  EulaWindowController* window = sheet();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->parentWidget(), &mainWindow);
  EXPECT_TRUE(window->isModal());
  ASSERT_TRUE(waitUntil([&] { return loaded(window); }, 10s));
  ASSERT_EQ(window->numberOfRows(), 2);
  EXPECT_EQ(window->itemForRow(2), nullptr);
  EXPECT_TRUE(window->itemForRow(0)->isFirstEula());
  EXPECT_FALSE(window->itemForRow(1)->isFirstEula());
  const QString text = window->itemForRow(0)->browser()->toPlainText();
  EXPECT_TRUE(text.contains("Dodoze Software License Agreement")) << text.toStdString();
  EXPECT_TRUE(window->itemForRow(1)->browser()->toPlainText().contains("Map Data"));
  QCoreApplication::processEvents();
  EXPECT_EQ(window->itemForRow(0)->height(), window->tableView()->viewport()->height() / 2);
  ostrel::uitest::saveSnapshot(window, QStringLiteral("licence-sheet"));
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

TEST_F(EulaSheetTest, PagesLoadNothingFromOutsideAndOpenOnlyWebLinks) {
  QList<QUrl> opened;
  EulaViewController::setLinkOpener([&](const QUrl& url) { opened << url; });
  EulaViewController view(page("software"), true);
  ASSERT_TRUE(waitUntil([&] { return view.isLoaded(); }, 10s));
  EXPECT_EQ(view.browser()
                ->loadResource(QTextDocument::ImageResource, QUrl("http://127.0.0.1:1/remote-logo.png"))
                .value<QImage>()
                .size(),
            QSize(1, 1));
  EXPECT_FALSE(
      view.browser()->loadResource(QTextDocument::StyleSheetResource, QUrl("http://127.0.0.1:1/remote.css")).isValid());
  for (const char* link :
       {"https://www.dodoze.com/legal", "mailto:legal@dodoze.com", "javascript:alert(1)", "file:///etc/passwd"})
    emit view.browser()->anchorClicked(QUrl(QString::fromLatin1(link)));
  EXPECT_EQ(opened, QList<QUrl>{QUrl("https://www.dodoze.com/legal")});
  EulaViewController::setLinkOpener({});
}

TEST_F(EulaSheetTest, RefusedAddressesAndOversizedPagesAreNotShown) {
  struct Case {
    QUrl url;
    qint64 code;
  };
  const std::vector<Case> cases = {
      {QUrl("http://example.com/eula"), kEulaAddressRefusedError},
      {QUrl("file:///etc/passwd"), kEulaAddressRefusedError},
      {page("oversized"), kEulaPageTooLargeError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url.toString().toStdString());
    EulaViewController view(c.url, true);
    ASSERT_TRUE(waitUntil([&] { return view.loadError().has_value(); }, 10s));
    EXPECT_TRUE(view.loadError()->is(QString::fromLatin1(kEulaErrorDomain), c.code));
    EXPECT_FALSE(view.isLoaded());
    EXPECT_FALSE(view.browser()->toPlainText().contains("xxxx"));
  }
}

TEST(EulaAddresses, OnlyHttpsOrTheComputerItself) {
  struct Case {
    const char* url;
    bool agreement;
    bool link;
  };
  const Case cases[] = {
      {"https://static.dodoze.com/eula/en.html", true, true},
      {"http://127.0.0.1:8080/eula/software", true, true},
      {"http://localhost/eula", true, true},
      {"http://[::1]:9000/eula", true, true},
      {"http://static.dodoze.com/eula/en.html", false, true},
      {"ftp://static.dodoze.com/eula.txt", false, false},
      {"file:///etc/passwd", false, false},
      {"javascript:alert(1)", false, false},
      {"mailto:legal@dodoze.com", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const QUrl url(QString::fromLatin1(c.url));
    EXPECT_EQ(EulaViewController::isAllowedAgreementUrl(url), c.agreement);
    EXPECT_EQ(EulaViewController::isAllowedLink(url), c.link);
  }
}

}  // namespace
