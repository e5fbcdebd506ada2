#pragma once
// The fixture of the tests of the purchase pages (map, content and chart purchases), over the
// simulator's store: the shipped English texts and the default settings, the links the pages open
// and the checkout windows they ask for recorded instead of shown, and the page factory's makers
// given back afterwards. The pages a test needs register in registerPages().

#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/tests/web/WebTestSupport.h"

#include <QList>
#include <QUrl>
#include <QVariantMap>

namespace ostrel::uitest {

class PurchasePageTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useShippedStrings();
    client_settings::registerDefaultSettings();
    prepare();
    previousOpener = web_links::setOpener([this](const QUrl& url) {
      opened << url;
      return true;
    });
    saved = PageFactory::makers();
    registerPages();
    ostrel::uitest::standInRecordingWindow(QStringLiteral("WlcWindowController"), checkouts);
  }
  void TearDown() override {
    PageFactory::setMakers(saved);
    web_links::setOpener(previousOpener);
    webtest::SimulatorTest::TearDown();
  }
  // Before the links are recorded.
  virtual void prepare() {}
  // The pages of the test, before the checkout window is replaced.
  virtual void registerPages() {}

  QList<webtest::ReceivedRequest> receivedAt(const QString& path) const {
    QList<webtest::ReceivedRequest> out;
    for (const auto& r : received())
      if (r.path == path) out << r;
    return out;
  }
  QString bannerText() const {
    const PageNotificationPtr shown = bar.currentNotification();
    return shown ? shown->displayText() : QString();
  }

  UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  ProgramBannerBar bar;
  NavigationController nav{QRect(0, 0, 900, 640)};
  QList<QUrl> opened;
  QList<QVariantMap> checkouts;
  web_links::Opener previousOpener;
  PageFactory::Makers saved;
};

}  // namespace ostrel::uitest
