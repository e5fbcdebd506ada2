#pragma once
// What the tests of the content purchase pages and of the Purchased tab share: the sample
// navigator, its content products, a store sheet and an item choice the test answers, and the
// fixture against the web-service simulator with the content, management, floor and purchase
// pages registered, which opens the content options page or the Purchased tab over a dashboard.

#include "client/UI/DLC/DLCOptionsViewController.h"
#include "client/UI/DLC/DLCPages.h"
#include "client/UI/DLC/DLCProductViewController.h"
#include "client/UI/Manage/ManagePages.h"
#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCItemViewController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/FloorPages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/WLC/WlcPages.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/CountryWindowStub.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/PurchasePageTest.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"
#include "tools/devices/SampleNavigator.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace purchased_content_test {

inline const QString kPricePath = QStringLiteral("/Lorvan/ProtobufApi/ShopService/GetProductPrice");
inline const QString kUnit = QString::number(sample_navigator::kUnitId);
inline const WlcCountry kGermany{QStringLiteral("Germany"), QStringLiteral("de-DE")};
inline const WlcCountry kUnitedStates{QStringLiteral("United States"), QStringLiteral("en-US")};

inline std::shared_ptr<const ClientDevice> navigator() {
  ClientDevice::Fields f;
  f.unitID = sample_navigator::kUnitId;
  f.name = sample_navigator::kModel;
  f.model = sample_navigator::kModel;
  return std::make_shared<const ClientDevice>(ClientDevice(f));
}

inline DLCProduct product(const char* part, qint64 days, bool trial) {
  return DLCProduct::fromJson(QJsonObject{{"PartNumber", part},
                                          {"Name", "Safety Cameras Europe"},
                                          {"DurationInDays", days},
                                          {"IsTrial", trial},
                                          {"ProductType", 4},
                                          {"ProductId", 501}});
}

// A store sign-in sheet whose outcome the test gives.
class FakeStoreSheet : public QDialog, public StoreSignInSheet {
 public:
  explicit FakeStoreSheet(QWidget* parent) : QDialog(parent) { setObjectName(QStringLiteral("FakeStoreSheet")); }
  const std::optional<ITServicesData>& result() const override { return mResult; }
  std::optional<ITServicesData> mResult;
};

// The item choice page as its opener meets it: it counts the times it is sent back to its list.
class ChoicePageStandIn : public QWidget, public ItemChoicePage {
 public:
  void returnToList() override { ++returns; }
  int returns = 0;
};

class PurchasedContentTest : public ostrel::uitest::PurchasePageTest {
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
  void prepare() override { OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>()); }
  void registerPages() override {
    registerDLCPages();
    registerManagePages();
    registerFloorPages();
    registerWlcPages();
  }
  void SetUp() override {
    PurchasePageTest::SetUp();
    ostrel::uitest::standInWindow(QString::fromLatin1(kStoreSignInWindow),
                                  [this](QWidget* parent, const QVariantMap&) -> QDialog* {
                                    sheet = new FakeStoreSheet(parent);
                                    return sheet;
                                  });
    DLCOptionsViewController::setRebuildTimeoutMilliseconds(60000);
    PurchasedDLCViewController::setRedeemMinimumMilliseconds(2000);
    ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
    fake.setListening(true);
    fake.setupConnection();
    bar.setFilterUnitID(sample_navigator::kUnitId);
    dashboard = new QWidget;
    dashboard->setObjectName(QStringLiteral("dashboard"));
    nav.setViewControllers({dashboard}, false);
  }
  void TearDown() override {
    ActiveItem::sharedInstance().reset();
    ConnectDeviceWindowController::setModalOverride({});
    OAuthUtil::sharedInstance().setKeychain(nullptr);
    PurchasePageTest::TearDown();
  }
  DLCOptionsViewController* openOptions(qint32 kind, const WlcCountry& country,
                                        std::optional<QString> part = std::nullopt) {
    options = new DLCOptionsViewController(navigator(), country, &nav, &bar, std::move(part), kind);
    nav.pushViewController(options, false);
    options->resize(820, 620);
    return options;
  }
  bool optionsLoaded() {
    return QTest::qWaitFor([this] { return !options || !options->displaySpinner(); }, 15000);
  }
  PurchasedDLCViewController* openTab() {
    tab = new PurchasedDLCViewController({navigator(), fake, OAuthUtil::sharedInstance(), &nav, &bar});
    tab->resize(760, 520);
    return tab;
  }
  bool tabLoaded() {
    return QTest::qWaitFor([this] { return !tab->isRefreshing(); }, 15000);
  }
  // A sign-in of a moment ago.
  static ITServicesData session(const QString& guid = QStringLiteral("C0FFEE00-1234")) {
    ServicesOAuthInfo tokens;
    tokens.setLastLoginTime(timeIntervalSinceReferenceDate());
    tokens.setExpirationTime(timeIntervalSinceReferenceDate() + 3600);
    return ITServicesData(tokens, QStringLiteral("sam.rider@example.test"), QString(), guid);
  }
  void signIn(const QString& guid = QStringLiteral("C0FFEE00-1234")) {
    ASSERT_TRUE(OAuthUtil::sharedInstance().storeItInfo(session(guid), kUnit, nullptr));
  }

  FakeIpcClient fake;
  QWidget* dashboard = nullptr;
  QPointer<DLCOptionsViewController> options;
  QPointer<PurchasedDLCViewController> tab;
  QPointer<FakeStoreSheet> sheet;
};

// The Purchased tab's rows by name.
inline QStringList names(const PurchasedDLCViewController& tab) {
  QStringList out;
  for (const PurchasedDLCItemViewController* row : tab.purchasedProductsVCs()) out << row->displayName();
  return out;
}

inline const PurchasedDLCItemViewController* row(const PurchasedDLCViewController& tab, const QString& name) {
  for (const PurchasedDLCItemViewController* r : tab.purchasedProductsVCs())
    if (r->displayName() == name) return r;
  return nullptr;
}

}  // namespace purchased_content_test
