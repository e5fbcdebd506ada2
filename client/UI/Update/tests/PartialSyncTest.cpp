// The partial-sync failure window: what it shows per error code and device, its file rows, and
// the order in which its help link tries the support pages.

#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Update/Interrogator/InterrogatorPages.h"
#include "client/UI/Update/PartialSyncFailureWindowController.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/updates/InstallRecords.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kUnit = 9;

FailedFileInfo failed(const char* file, const char* message, bool ack = false) {
  return FailedFileInfo{QString::fromLatin1(file), QString::fromLatin1(message), QStringLiteral("FIT_TYPE_4"), ack};
}

class PartialSyncTest : public ::testing::Test {
 protected:
  PartialSyncTest() {
    hubtest::sharedItemsClient();
    env.useStrings({});
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(QStringLiteral("https://help.example.com/unauthorized"),
                       client_settings::kPartialSyncUnauthorizedURLKey);
    defaults.setString(QStringLiteral("https://help.example.com/remove-files"),
                       client_settings::kRemoveDeviceFilesURLKey);
    defaults.setString(QStringLiteral("https://help.example.com/"), client_settings::kGeneralSupportURLKey);
    previous = web_links::setOpener([this](const QUrl& url) {
      tried << url.toString();
      return !refused.contains(url.toString());
    });
  }
  ~PartialSyncTest() override {
    web_links::setOpener(previous);
    active.reset();
  }
  void useDevice(qint32 segment, qint32 mountType, QList<Hyperlink> manuals = {}, QString faq = {}) {
    ClientDevice::Fields f = hubtest::device({.unit = kUnit, .segment = segment, .mountType = mountType}).fields();
    f.manuals = manuals;
    f.faqUrl = faq;
    active.setDevice(std::make_shared<const ClientDevice>(f));
  }
  template <class W>
  static W* child(const QWidget& w, const char* name) {
    return w.findChild<W*>(QString::fromLatin1(name));
  }

  ostrel::uitest::UiTestEnvironment env{0.05};
  ActiveItem& active = ActiveItem::sharedInstance();
  web_links::Opener previous;
  QStringList tried;
  QStringList refused;
};

TEST_F(PartialSyncTest, TextsPerCodeAndDevice) {
  struct Case {
    const char* name;
    qint64 code;
    qint32 segment, mountType;
    QList<FailedFileInfo> files;
    const char* header;
    const char* body;  // null: hidden
    const char* link;  // null: hidden
    const char* close;
    QStringList rows;
  };
  const std::vector<Case> cases = {
      {"204, ANT activity tracker",
       204,
       8,
       3,
       {},
       "PartialSyncTitle",
       "PartialSyncBodyTrunnel",
       nullptr,
       "OkButton",
       {}},
      {"204, other ANT device",
       204,
       4,
       2,
       {},
       "PartialSyncTitle",
       "PartialSyncBodyAnt",
       "OwnersManual",
       "OkButton",
       {}},
      {"204, USB device, two files",
       204,
       4,
       0,
       {failed("a.fit", "Upload failed"), failed("b.fit", "")},
       "PartialSyncTitle",
       "PartialSyncBody",
       "HowToRemoveFilesLink",
       "OkButton",
       {"a.fit (Upload failed)", "b.fit"}},
      {"216: the server-busy row first",
       216,
       4,
       0,
       {failed("c.fit", "x")},
       "TrueUpFailureTitle",
       "TrueUpFailureMessage",
       nullptr,
       "OkButton",
       {"LatestStepWellnessData (ErrorServerBusy)", "c.fit (x)"}},
      {"253: Try Again closes",
       253,
       4,
       0,
       {},
       "PartialSyncTitle",
       "PartialUnauthorizedSyncBody",
       "HowToRemoveFilesLink",
       "TryAgain",
       {}},
      {"211: title, rows and close only",
       211,
       4,
       0,
       {failed("d.fit", "read error")},
       "PartialSyncDownloadTitle",
       nullptr,
       nullptr,
       "OkButton",
       {"d.fit (read error)"}},
      {"204 with an acknowledgement failure",
       204,
       4,
       0,
       {failed("e.fit", ""), failed("f.fit", "ack", true)},
       "PartialSyncTitle",
       "PartialSyncBodyActivityAck",
       nullptr,
       "OkButton",
       {"e.fit", "f.fit (ack)"}},
      {"253 with an acknowledgement failure",
       253,
       4,
       0,
       {failed("g.fit", "", true)},
       "PartialSyncTitle",
       "PartialSyncBodyActivityAck",
       nullptr,
       "TryAgain",
       {"g.fit"}},
      {"211 with an acknowledgement failure: the body stays hidden",
       211,
       4,
       0,
       {failed("h.fit", "", true)},
       "PartialSyncDownloadTitle",
       nullptr,
       nullptr,
       "OkButton",
       {"h.fit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useDevice(c.segment, c.mountType);
    PartialSyncFailureWindowController w(c.code, c.files, active);
    w.show();
    EXPECT_EQ(child<QLabel>(w, "header")->text(), QString::fromLatin1(c.header));
    EXPECT_EQ(child<QLabel>(w, "body")->isVisible(), c.body != nullptr);
    if (c.body) {
      EXPECT_EQ(child<QLabel>(w, "body")->text(), QString::fromLatin1(c.body));
    }
    EXPECT_EQ(child<QPushButton>(w, "manualLink")->isVisible(), c.link != nullptr);
    if (c.link) {
      EXPECT_EQ(child<QPushButton>(w, "manualLink")->text(), QString::fromLatin1(c.link));
    }
    EXPECT_EQ(child<QPushButton>(w, "closeBtn")->text(), QString::fromLatin1(c.close));
    EXPECT_EQ(w.files(), c.rows);
    EXPECT_EQ(child<QListWidget>(w, "tableView")->count(), c.rows.size());
    w.closeWindow();
    EXPECT_FALSE(w.isVisible());
  }
}

TEST_F(PartialSyncTest, HelpLinkTriesThePagesInOrder) {
  const Hyperlink manual(QStringLiteral("OWNER'S MANUAL"), QStringLiteral("https://manuals.example.com/om"));
  const Hyperlink other(QStringLiteral("Quick Start"), QStringLiteral("https://manuals.example.com/qs"));
  struct Case {
    const char* name;
    qint64 code;
    qint32 mountType;
    QList<Hyperlink> manuals;
    QString faq;
    QStringList refused;
    QStringList tried;
  };
  const std::vector<Case> cases = {
      {"253: the unauthorized-upload article", 253, 0, {}, {}, {}, {"https://help.example.com/unauthorized"}},
      {"253 refused: the removal article next",
       253,
       0,
       {},
       {},
       {"https://help.example.com/unauthorized"},
       {"https://help.example.com/unauthorized", "https://help.example.com/remove-files"}},
      {"USB device: the removal article, else general support",
       204,
       0,
       {},
       {},
       {"https://help.example.com/remove-files"},
       {"https://help.example.com/remove-files", "https://help.example.com/"}},
      {"ANT device: its owner's manual, any case",
       204,
       3,
       {other, manual},
       "https://faq.example.com",
       {},
       {"https://manuals.example.com/om"}},
      {"ANT device, manual refused: its FAQ",
       204,
       2,
       {manual},
       "https://faq.example.com",
       {"https://manuals.example.com/om"},
       {"https://manuals.example.com/om", "https://faq.example.com"}},
      {"ANT device without manual or FAQ: general support", 204, 3, {other}, {}, {}, {"https://help.example.com/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    useDevice(4, c.mountType, c.manuals, c.faq);
    tried.clear();
    refused = c.refused;
    PartialSyncFailureWindowController w(c.code, {}, active);
    w.launchHelpUrl();
    EXPECT_EQ(tried, c.tried);
  }
}

TEST_F(PartialSyncTest, FactoryWindowAndSnapshot) {
  env.useShippedStrings();
  registerInterrogatorPages();
  useDevice(4, 0);
  std::unique_ptr<QDialog> w(PageFactory::createWindow(
      QStringLiteral("PartialSyncFailureWindowController"), nullptr,
      {{QStringLiteral("errorCode"), qint64(204)},
       {QStringLiteral("failedFiles"),
        QVariant::fromValue(QList<FailedFileInfo>{failed("2026-12-01-07-30.fit", "The server did not answer"),
                                                  failed("2026-12-02-18-05.fit", "")})}}));
  auto* window = qobject_cast<PartialSyncFailureWindowController*>(w.get());
  ASSERT_TRUE(window);
  EXPECT_EQ(window->files().size(), 2);
  EXPECT_EQ(window->windowTitle(), localizedString(QStringLiteral("PartialSyncTitle"))) << "titled with its header";
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(window, QStringLiteral("PartialSyncFailureWindowController")).isEmpty());
}

}  // namespace
