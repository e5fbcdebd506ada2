#pragma once
// What the tests of the content purchase pages and of the Purchased tab share: the sample
// navigator, its content products, a store sheet and an item choice the test answers, and the
// fixture against the web-service simulator with the floor's and the purchase pages registered
// over a dashboard. Each feature's tests register their own pages and open them themselves
// (the content options page: the content tests; the Purchased tab: the device management's).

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

class ContentPurchaseTest : public ostrel::uitest::PurchasePageTest {
 protected:
  void prepare() override { OAuthUtil::sharedInstance().setKeychain(std::make_shared<MemoryKeychain>()); }
  void registerPages() override { registerFloorPages(); }
  void SetUp() override {
    PurchasePageTest::SetUp();
    ostrel::uitest::standInWindow(QString::fromLatin1(kStoreSignInWindow),
                                  [this](QWidget* parent, const QVariantMap&) -> QDialog* {
                                    sheet = new FakeStoreSheet(parent);
                                    return sheet;
                                  });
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
  QPointer<FakeStoreSheet> sheet;
};

}  // namespace purchased_content_test
