#pragma once
// What the tests of the pages that start device operations share (the update wizard's, an SD
// card's dashboard, My Maps): a client operation queue over the fake service client (each start
// call answered with a new token of its kind), a device, progress records, and the names of the
// pages shown (placeholders by the name they stand for), with the floor's pages registered. The
// update wizard's own fixture stands in its tests (client/UI/Update/tests/UpdateWizardFixture.h).

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/FloorPages.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/UIConstants.h"
#include "client/tests/UpdateFixtures.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/IPCCallErrors.h"
#include "core/oauth/Keychain.h"
#include "core/oauth/OAuthUtil.h"
#include "ipc-coder/IPCCoder.h"
#include "platform/Error.h"
#include "platform/VastelErrors.h"

#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace wizardtest {

using namespace update_fixtures;

constexpr quint32 kUnit = 4242;
constexpr double kScale = 0.05;  // the 2.0-second minimum lasts 100 ms

const QHash<QByteArray, quint64> kTokenTypes{
    {"startImportantSoftwareUpdates:", kOperationTypeRequiredSoftwareUpdate},
    {"startSoftwareUpdate:", kOperationTypeSoftwareUpdate},
    {"startMapUpdate:", kOperationTypeDeviceMapUpdate},
    {"startUniversalMapUpdate:", kOperationTypeUniversalMapUpdate},
    {"startComputerMapUpdate:", kOperationTypeComputerMapUpdate},
};

inline ClientDevice device(qint32 segment = 1, qint32 mountType = kMountTypeMassStorage) {
  ClientDevice::Fields f;
  f.unitID = kUnit;
  f.model = QStringLiteral("Forelan 245");
  f.capabilities = Capabilities(segment, false, mountType);
  f.mountType = mountType;
  f.connected = true;
  return ClientDevice(f);
}

inline DeviceOpProgress progress(const OperationToken& token, qint32 phase, double percent = 0.0, quint64 barriers = 0,
                                 const std::optional<Error>& error = std::nullopt) {
  MutableDeviceOpProgress p(token);
  p.setPhase(phase);
  p.setPercentComplete(percent);
  p.setBarriers(barriers);
  if (error) p.setInfo(ProgressInfo{.error = *error});
  return p;
}

inline QString pageName(const QWidget* page) {
  if (auto* placeholder = qobject_cast<const PlaceholderPage*>(page)) return placeholder->name();
  return page ? page->objectName() : QString();
}

class QueuedOperationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    registerTestClasses();
    registerFloorPages();
    DialogRunner::setShared(&dialogs);
    ConnectDeviceWindowController::setModalOverride([](quint32, ServiceClient&) { return 1; });
    keychain = std::make_shared<MemoryKeychain>();
    OAuthUtil::sharedInstance().setKeychain(keychain);
    fake.setListening(true);
    fake.setupConnection();
    fake.setOnCall([this](const FakeIpcClient::Call& call) {
      if (!kTokenTypes.contains(call.selector)) return;
      if (unserved.contains(call.selector)) return fake.replyOptional(call.selector, std::optional<OperationToken>());
      if (refused.contains(call.selector)) {
        Coder refusal;
        refusal.encodeErrorValue(ipc::refusedError(refused.value(call.selector)));
        return fake.setReply(call.selector, refusal.data());
      }
      fake.replyOptional(call.selector, std::optional<OperationToken>(OperationToken(
                                            QStringLiteral("t%1").arg(++issued), kTokenTypes.value(call.selector))));
    });
    main.view()->resize(800, 600);
  }
  void TearDown() override {
    ConnectDeviceWindowController::setModalOverride(nullptr);
    DialogRunner::setShared(nullptr);
    OAuthUtil::sharedInstance().setKeychain(nullptr);
  }

  std::shared_ptr<OperationQueueProxy> start(const UpdateRequest& request, const ClientDevice& d = device(),
                                             bool restart = false) {
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(d));
    auto queue = OperationQueueProxy::create(fake, OAuthUtil::sharedInstance(), kUnit);
    queue->setSoftwareRequiresRestart(restart);
    queue->startUpdates(request);
    fake.clearCalls();
    return queue;
  }
  static QStringList groupNames(const WizardStep& step) {
    QStringList names;
    for (const auto& page : step.pages) names << pageName(page);
    return names;
  }

  ostrel::uitest::UiTestEnvironment env{kScale};
  ScriptedDialogRunner dialogs;
  std::shared_ptr<MemoryKeychain> keychain;
  FakeIpcClient fake;
  ostrel::uitest::ProgramBannerBar banners;
  NavigationController main{QRect(0, 0, 800, 600)};
  int issued = 0;
  // Start calls the service answers without an operation.
  QSet<QByteArray> unserved;
  // Start calls the service refuses, with their reasons.
  QHash<QByteArray, Error> refused;
};

}  // namespace wizardtest
