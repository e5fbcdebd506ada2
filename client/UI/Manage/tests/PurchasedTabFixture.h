#pragma once
// The fixture of the Purchased tab's tests: the content purchase pages' fixture
// (client/tests/PurchasedContentFixture.h) with the device management's pages registered, which
// opens the Purchased tab, waits for its list and finds its rows by name.

#include "client/UI/Manage/ManagePages.h"
#include "client/UI/Manage/Purchased/PurchasedDLCItemViewController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/tests/PurchasedContentFixture.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <functional>

namespace purchased_tab_test {

using namespace purchased_content_test;

// The device management's pages registered, which opens the Purchased tab.
class PurchasedContentTest : public ContentPurchaseTest {
 protected:
  // Runs `work` once an operation's progress window shows, inside its modal loop (looked for
  // again on each turn of the loop until then).
  static void whenProgressShows(QObject& context, std::function<void(OperationProgressWindowController&)> work) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      auto* progress = qobject_cast<OperationProgressWindowController*>(window);
      if (progress && progress->isVisible()) return work(*progress);
    }
    ostrel::uitest::onceRunning(context, [&context, work] { whenProgressShows(context, work); });
  }
  // Looks at the window on each turn of its loop; one still up at the limit is closed, so that
  // its loop ends, and counts as stuck.
  static void closeWhenStuck(QObject& context, QPointer<QDialog> window, QDeadlineTimer limit, bool& stuck) {
    if (!window || !window->isVisible()) return;
    if (limit.hasExpired()) {
      stuck = true;
      window->reject();
      return;
    }
    ostrel::uitest::onceRunning(context,
                                [&context, window, limit, &stuck] { closeWhenStuck(context, window, limit, stuck); });
  }
  void registerPages() override {
    ContentPurchaseTest::registerPages();
    registerManagePages();
  }
  void SetUp() override {
    ContentPurchaseTest::SetUp();
    PurchasedDLCViewController::setRedeemMinimumMilliseconds(2000);
  }
  PurchasedDLCViewController* openTab() {
    tab = new PurchasedDLCViewController({navigator(), fake, OAuthUtil::sharedInstance(), &nav, &bar});
    tab->resize(760, 520);
    return tab;
  }
  bool tabLoaded() {
    return QTest::qWaitFor([this] { return !tab->isRefreshing(); }, 15000);
  }

  QPointer<PurchasedDLCViewController> tab;
};

// The Purchased tab's rows by name.
inline QStringList names(const PurchasedDLCViewController& tab) {
  QStringList out;
  for (const PurchasedDLCItemViewController* row : tab.purchasedProductsVCs()) out << row->displayName();
  return out;
}

inline PurchasedDLCItemViewController* row(const PurchasedDLCViewController& tab, const QString& name) {
  for (PurchasedDLCItemViewController* r : tab.purchasedProductsVCs())
    if (r->displayName() == name) return r;
  return nullptr;
}

}  // namespace purchased_tab_test
