#pragma once
// The Wi-Fi tests' fixture: a fake service beside the simulator, a scripted dialog runner, a clock
// the test moves, and the networks and read answers the tests feed.

#include "client/UI/Manage/ManagePages.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Manage/WiFiPodViewController.h"
#include "client/UI/Manage/WifiSetupWindowController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/ErrorButton.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/OperationTypes.h"
#include "core/operation/wifi/WifiUtilities.h"
#include "core/tests/web/WebTestSupport.h"
#include "tests/support/TestEnv.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

namespace wifi_test {

inline constexpr quint32 kUnit = 3000000001;
inline constexpr quint32 kOtherUnit = 3000000002;

inline AccessPoint network(const char* ssid, qint32 security = kWifiSecurityWPA2, const char* password = "",
                           qint32 status = kWifiStatusUnknown) {
  AccessPoint p;
  p.setSsid(QString::fromUtf8(ssid));
  p.setSecurityType(security);
  p.setPassword(QString::fromUtf8(password));
  p.setStatus(status);
  return p;
}

inline QStringList ssids(const QList<AccessPoint>& points) {
  QStringList out;
  for (const AccessPoint& p : points) out << p.ssid();
  return out;
}

inline QStringList ssids(const QList<AccessPointModelPtr>& rows) {
  QStringList out;
  for (const AccessPointModelPtr& r : rows) out << r->ssid();
  return out;
}

inline ReadWifiSettingsResponse response(QList<AccessPoint> stored, QList<AccessPoint> scanned = {}, quint64 max = 7,
                                         bool needsCredentials = false) {
  return ReadWifiSettingsResponse(std::move(stored), std::move(scanned), needsCredentials, max, 3, std::nullopt);
}

// A clock the test moves; delayed blocks run when the test lets time pass.
struct TestClock {
  double time = 1000.0;
  struct Block {
    double due;
    std::function<void()> run;
  };
  QList<Block> blocks;
  WifiClock clock() {
    WifiClock c;
    c.now = [this] { return time; };
    c.after = [this](QObject*, double seconds, std::function<void()> block) {
      blocks << Block{time + seconds, std::move(block)};
    };
    return c;
  }
  // Lets `seconds` pass, running every block that falls due, in order.
  void pass(double seconds) {
    const double until = time + seconds;
    for (;;) {
      auto next =
          std::min_element(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.due < b.due; });
      if (next == blocks.end() || next->due > until) break;
      time = std::max(time, next->due);
      const std::function<void()> run = next->run;
      blocks.erase(next);
      run();
    }
    time = until;
  }
  QList<double> delays() const {
    QList<double> out;
    for (const Block& b : blocks) out << b.due - time;
    return out;
  }
};

class WifiTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    hubtest::sharedItemsClient();
    env.useStrings({});  // texts are their keys
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    ConnectDeviceWindowController::setModalOverride([this](quint32, ServiceClient&) {
      ++connectAsked;
      return connectAnswer;
    });
    fake.replyOptional("startWriteWifiSettings:", std::optional<OperationToken>(writeToken));
    fake.replyOptional("startReadWifiSettings:", std::optional<OperationToken>(readToken));
    setDevice({});
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride({});
    PageFactory::registerWindow(QString::fromLatin1(kKinexaSignInWindow), {});
    ActiveItem::sharedInstance().setDevice(nullptr);
    PendingItem::sharedInstance().setDevice(nullptr);
    OAuthUtil::sharedInstance().deleteInfoForDevice(kUnit, nullptr);
    webtest::SimulatorTest::TearDown();
  }

  struct DeviceOptions {
    qint32 segment = 2;
    qint32 mountType = 0;
    bool connected = true;
    bool kinexa = false;
    bool verification = false;
    bool music = false;
  };
  void setDevice(const DeviceOptions& o) {
    hubtest::DeviceTraits traits;
    traits.unit = kUnit;
    traits.name = QStringLiteral("Rita's Forelan");
    traits.segment = o.segment;
    traits.mountType = o.mountType;
    traits.connected = o.connected;
    traits.kinexa = o.kinexa;
    traits.dataTypes = {QStringLiteral("WiFiConfiguration")};
    if (o.music) traits.dataTypes << QStringLiteral("MEDIA_TRACK");
    ClientDevice::Fields f = hubtest::device(traits).fields();
    f.wifiVerificationSupported = o.verification;
    ActiveItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(f));
  }

  void complete(const OperationToken& token, qint32 phase, const ProgressInfo& info = {}, quint32 unit = kUnit) {
    const DeviceOpProgress progress = ostrel::uitest::operationProgress(token, phase, 100, info);
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress, unit); });
  }
  ProgressInfo reported(const ReadWifiSettingsResponse& r) { return ProgressInfo{.response = r}; }
  QList<WriteWifiSettingsRequest> writes() const {
    QList<WriteWifiSettingsRequest> out;
    for (const FakeIpcClient::Call& call : fake.calls()) {
      if (call.selector != "startWriteWifiSettings:") continue;
      Decoder decoder(call.arguments);
      out << decoder.decodeObject().value<WriteWifiSettingsRequest>();
    }
    return out;
  }

  std::unique_ptr<WifiSetupWindowController> sheet(const ReadWifiSettingsResponse& r,
                                                   std::optional<OAuthInfoWifi> oauth = std::nullopt) {
    auto s = std::make_unique<WifiSetupWindowController>(fake, r, oauth, ActiveItem::sharedInstance(),
                                                         PendingItem::sharedInstance(), &window);
    s->setClock(clock.clock());
    return s;
  }
  // Opens the sheet in add mode; the end code lands in `ended`.
  void openAdd(WifiSetupWindowController& s) {
    ASSERT_TRUE(s.beginSheetForWindow(&window, [this](int code) { ended = code; }));
  }
  // Opens the sheet in add mode, chooses the first network of its list and saves it with that
  // password.
  std::unique_ptr<WifiSetupWindowController> savePassword(const ReadWifiSettingsResponse& r, const QString& password) {
    auto s = sheet(r);
    openAdd(*s);
    s->add(s->accessPoints().at(0));
    type(s->passwordInput(), password);
    s->passwordDone();
    return s;
  }
  void type(QLineEdit* field, const QString& value) {
    field->setText(value);
    emit field->textEdited(value);
  }
  void chooseSecurity(WifiSetupWindowController& s, qint32 type) {
    QComboBox* popup = s.securityTypesPopUp();
    const int index = popup->findData(type);
    popup->setCurrentIndex(index);
    emit popup->activated(index);
  }

  ostrel::uitest::UiTestEnvironment env{0.01};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  TestClock clock;
  QWidget window;
  int connectAnswer = ConnectDeviceWindowController::kConnected;
  int connectAsked = 0;
  std::optional<int> ended;
  const OperationToken writeToken{QStringLiteral("write-wifi"), kOperationTypeWifiWrite};
  const OperationToken readToken{QStringLiteral("read-wifi"), kOperationTypeWifiRead};
};

// The Wi-Fi pod's fixture: the pod over the test's clock and banners, and the answers to its
// read and write.
class WifiPodTest : public WifiTest {
 protected:
  std::unique_ptr<WiFiPodViewController> pod(std::optional<ReadWifiSettingsResponse> handed = std::nullopt,
                                             bool wizard = false, std::optional<OAuthInfoWifi> oauth = std::nullopt) {
    auto p = std::make_unique<WiFiPodViewController>(nullptr, fake, OAuthUtil::sharedInstance(), &banners, handed,
                                                     oauth, wizard, ActiveItem::sharedInstance(),
                                                     PendingItem::sharedInstance(), clock.clock(), &window);
    return p;
  }
  // Completes the running read with these settings, past the minimum display time.
  void answerRead(const ReadWifiSettingsResponse& r) {
    clock.pass(1.0);
    complete(readToken, kPhaseSucceeded, reported(r));
    clock.pass(0.01);
  }
  void answerWrite(qint32 phase = kPhaseSucceeded) {
    clock.pass(1.0);
    complete(writeToken, phase);
    clock.pass(0.01);
  }
  void SetUp() override {
    WifiTest::SetUp();
    banners.setFilterUnitID(kUnit);
  }
  const OAuthInfoWifi credentials{QStringLiteral("ck"), QStringLiteral("cs"), QStringLiteral("tok"),
                                  QStringLiteral("sec")};
  ostrel::uitest::ProgramBannerBar banners;
};

}  // namespace wifi_test
