#pragma once
// What the device management page's tests share: devices with their pods, backups, the answers
// of the scripted service to a start call, and the page's fixture over the fake service (the
// fitness service is the simulator's).

#include "client/UI/Manage/EditNicknameWindowController.h"
#include "client/UI/Manage/GeneralInfo/GeneralInfoViewController.h"
#include "client/UI/Manage/ManageDeviceViewController.h"
#include "client/UI/Manage/ManagePages.h"
#include "client/UI/Manage/ManageRowModels.h"
#include "client/UI/Manage/Maps/ManageMapsViewController.h"
#include "client/UI/Manage/StorageSpaceUtility.h"
#include "client/UI/Manage/Utilities/BackupPodViewController.h"
#include "client/UI/Manage/Utilities/CellularDataViewController.h"
#include "client/UI/Manage/Utilities/ClearUploadCacheViewController.h"
#include "client/UI/Manage/Utilities/DeleteDevicePodViewController.h"
#include "client/UI/Manage/Utilities/FavoritesPodViewController.h"
#include "client/UI/Manage/Utilities/HelpAndManualsViewController.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/UI/Manage/Utilities/OptionalUpdatesPodViewController.h"
#include "client/UI/Manage/Utilities/StoragePodViewController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Manage/Utilities/ZantrioAppAutoUpdatesViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/DeleteDeviceWarningWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/IPCRecords.h"
#include "core/consent/ConsentRecords.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/tests/web/WebTestSupport.h"
#include "core/updates/SoftwareRequests.h"
#include "core/util/NonVol.h"
#include "ipc-coder/IPCCoder.h"
#include "tests/support/TestEnv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace managetest {

using hubtest::settle;
using ostrel::test::waitUntil;
using namespace std::chrono_literals;

constexpr quint32 kUnit = 3000000001;
constexpr quint32 kOtherUnit = 3000000002;

inline ClientDevice::Fields fields(qint32 segment, QStringList dataTypes = {}, bool kinexa = false) {
  hubtest::DeviceTraits traits;
  traits.unit = kUnit;
  traits.name = QStringLiteral("Rita's Forelan");
  traits.segment = segment;
  traits.dataTypes = std::move(dataTypes);
  traits.kinexa = kinexa;
  return hubtest::device(traits).fields();
}

inline std::shared_ptr<const ClientDevice> make(const ClientDevice::Fields& f) {
  return std::make_shared<const ClientDevice>(f);
}

// A device with every optional pod: cellular, a settings menu, Wi-Fi, watch apps, the fitness
// service, optional updates and backups (the automotive segment).
inline ClientDevice::Fields fullDevice() {
  ClientDevice::Fields f = fields(2, {QStringLiteral("WiFiConfiguration"), QStringLiteral("ZantrioWatchApps")}, true);
  f.supportsCellularData = true;
  f.IMEI = QStringLiteral("356938035643809");
  f.settingsMenu = FitMenuGroup({}, {FitMenuField(1, 4)}, FitMenuGroup::kRootIndex);
  return f;
}

inline ImmutableBackup backup(const char* isoDate, QStringList files = {}) {
  return ImmutableBackup(QDateTime::fromString(QString::fromLatin1(isoDate), Qt::ISODate),
                         QStringLiteral("/backups/") + QString::fromLatin1(isoDate), std::move(files));
}

inline void complete(FakeIpcClient& fake, const OperationToken& token, qint32 phase, quint32 unit = kUnit,
                     const ProgressInfo& info = {}) {
  MutableDeviceOpProgress progress(token);
  progress.setPhase(phase);
  progress.setPercentComplete(1.0);
  progress.setInfo(info);
  fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress, unit); });
}

class ManageTest : public webtest::SimulatorTest {
 protected:
  void SetUp() override {
    webtest::SimulatorTest::SetUp();
    env.useShippedStrings();
    registerManageImages();
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    ConnectDeviceWindowController::setModalOverride([this](quint32, ServiceClient&) { return connectAnswer; });
    // The bar shows the banners of the page's device.
    banners.setFilterUnitID(kUnit);
    navigation.setRootViewController(new QWidget, false);
    navigation.pushViewController(new QWidget, false);
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride({});
    webtest::SimulatorTest::TearDown();
  }
  // Answers the next start call with a token that completes (phase 8) or fails (9) at once.
  // The start call answers with the token, and the operation ends once the program runs on (or,
  // `beforeTheReply`, while the call still waits: the service reports a fast one's end first).
  OperationToken answerStart(const QByteArray& selector, const QString& id, quint64 type, qint32 phase = 8,
                             const ProgressInfo& info = {}, bool beforeTheReply = false) {
    const OperationToken token(id, type);
    fake.replyOptional(selector, std::optional<OperationToken>(token));
    fake.setOnCall([this, selector, token, phase, info, beforeTheReply](const FakeIpcClient::Call& call) {
      if (call.selector != selector) return;
      if (beforeTheReply) return complete(fake, token, phase, kUnit, info);
      ostrel::uitest::onceRunning(context, [this, token, phase, info] { complete(fake, token, phase, kUnit, info); });
    });
    return token;
  }
  Decoder argumentsOf(const QByteArray& selector) const {
    for (qsizetype i = fake.calls().size() - 1; i >= 0; --i)
      if (fake.calls().at(i).selector == selector) return Decoder(fake.calls().at(i).arguments);
    ADD_FAILURE() << "no call " << selector.constData();
    return Decoder(QByteArray());
  }

  // The page shown on its utilities tab, `width` wide, and the tab's backup pod.
  BackupPodViewController* showBackupPod(ManageDeviceViewController& page, int width) {
    page.resize(width, 900);
    page.show();
    page.setSelectedTab(QStringLiteral("UtilitiesViewController"));
    settle();
    return page.tab(QStringLiteral("UtilitiesViewController"))->findChild<BackupPodViewController*>();
  }

  // What the page and each of its tabs are built with here, for `device`.
  DeviceTabParts parts(std::shared_ptr<const ClientDevice> device) {
    return {std::move(device), fake, OAuthUtil::sharedInstance(), &navigation, &banners};
  }

  // The queued work run, and the progress windows of the operations that ended closed: a window
  // stays up its (scaled) minimum time before its page tells how the operation ended.
  void settle() {
    hubtest::settle();
    EXPECT_TRUE(ostrel::test::waitUntil([] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<OperationProgressWindowController*>(top) && top->isVisible()) return false;
      return true;
    }));
    hubtest::settle();
  }

  QObject context;  // of the scripted service's later answers
  // Progress windows stay up a twentieth of their time.
  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar banners;
  NavigationController navigation{QRect(0, 0, 800, 560)};
  int connectAnswer = ConnectDeviceWindowController::kConnected;
};

}  // namespace managetest
