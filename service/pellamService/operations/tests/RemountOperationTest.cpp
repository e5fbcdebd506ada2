// Remounting a packet-protocol device to mass storage, with the folder facade as the device: what
// the three answers say in each outcome, the clock set before the command and never on a volume,
// and a return that counts only after the device was seen to leave, within the limit. Then the
// same against usbsim's packet device in process, through the packet-protocol kind's agent.

#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/DodozeMode/UsbDodozeMode.h"
#include "IOU/IOU_UsbLink.h"
#include "SimUsbBackend.h"
#include "platform/Dispatch.h"
#include "service/pellamService/operations/RemountToMassStorageOperation.h"
#include "service/pellamService/operations/tests/support/DeviceFilesFixture.h"

#include <QScopeGuard>

using namespace devicefiles;

namespace {

class RemountTest : public DeviceFilesTest {
 protected:
  void SetUp() override {
    DeviceFilesTest::SetUp();
    device = folderDevice();
    services.attachedMountPoint = [this](quint32 unit) {
      return unit == kUnitID && attached ? device->mountPoint() : nullptr;
    };
    services.remountReturnTimeoutSeconds = 30;
  }
  std::shared_ptr<RemountToMassStorageOperation> remount() {
    return std::make_shared<RemountToMassStorageOperation>(device, services);
  }
  // The answer and the phase once the operation ended.
  RemountDeviceResponse outcome(const std::shared_ptr<RemountToMassStorageOperation>& op) {
    EXPECT_TRUE(run(op));
    const auto response = responseAs<RemountDeviceResponse>(*op);
    EXPECT_TRUE(response.has_value());
    EXPECT_FALSE(hasError(*op));
    return response.value_or(RemountDeviceResponse());
  }

  XMLDevicePtr device;
  bool attached = true;
};

}  // namespace

TEST_F(RemountTest, EachFailureSaysWhichStepFailed) {
  struct Case {
    const char* name;
    bool attached;
    bool supports;
    bool commandSucceeds;
    RemountDeviceResponse expected;
  };
  const Case cases[] = {
      {"not attached", false, true, true, {false, false, false}},
      {"a volume", true, false, true, {false, false, true}},
      {"the command fails", true, true, false, {false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    attached = c.attached;
    facade->supportsRemount = c.supports;
    facade->supportsSetTime = true;
    facade->remountSucceeds = c.commandSucceeds;
    facade->clearCalls();
    const auto op = remount();
    EXPECT_EQ(outcome(op), c.expected);
    EXPECT_EQ(op->progress().phase(), kPhaseFailed);
  }
}

TEST_F(RemountTest, AVolumeKeepsItsClock) {
  facade->supportsSetTime = true;  // a kind that could set it is still not asked on a volume
  const auto op = remount();
  EXPECT_EQ(outcome(op), RemountDeviceResponse(false, false, true));
  EXPECT_FALSE(facade->callNames().contains(QStringLiteral("setTime")));
  EXPECT_FALSE(facade->timeSet());
}

TEST_F(RemountTest, TheClockIsSetBeforeTheCommandAndTheDeviceMustLeaveAndComeBack) {
  facade->supportsRemount = true;
  facade->supportsSetTime = true;
  // The device answers, then goes and comes back as a volume.
  facade->onRemount = [this] {
    platform::dispatchMain([this] {
      unplug(device);
      replug(device);
    });
  };
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const auto op = remount();
  const auto heard = watch(op);
  EXPECT_EQ(outcome(op), RemountDeviceResponse(true, true, true));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  const QStringList calls = facade->callNames();
  ASSERT_TRUE(calls.contains(QStringLiteral("setTime")));
  EXPECT_LT(calls.indexOf(QStringLiteral("setTime")), calls.indexOf(QStringLiteral("remountToMassStorage")));
  ASSERT_TRUE(facade->timeSet());
  EXPECT_GE(*facade->timeSet(), before.addSecs(-1));
  // Waiting showed the reconnection barrier; no working phase.
  EXPECT_EQ(phasesHeard(*heard), (QList<qint32>{kPhasePreparing, kPhaseSucceeded}));
  bool sawWait = false;
  for (const auto& report : heard->statusList()) sawWait = sawWait || report.hasBarrier(kBarrierWaitingForReconnection);
  EXPECT_TRUE(sawWait);
}

TEST_F(RemountTest, WithoutTheClockCommandTheDeviceIsRemountedAll) {
  facade->supportsRemount = true;
  facade->onRemount = [this] {
    platform::dispatchMain([this] {
      unplug(device);
      replug(device);
    });
  };
  const auto op = remount();
  EXPECT_EQ(outcome(op), RemountDeviceResponse(true, true, true));
  EXPECT_FALSE(facade->callNames().contains(QStringLiteral("setTime")));
}

TEST_F(RemountTest, ADeviceThatNeverLeavesOrNeverComesBackEndsAtTheLimit) {
  facade->supportsRemount = true;
  services.remountReturnTimeoutSeconds = 0.3;
  // Only a change of its record: it never left.
  facade->onRemount = [this] { platform::dispatchMain([this] { deviceManager->announceConnected(device); }); };
  const auto staying = remount();
  EXPECT_EQ(outcome(staying), RemountDeviceResponse(false, true, true));
  EXPECT_EQ(staying->progress().phase(), kPhaseFailed);

  // Gone and never back.
  facade->onRemount = [this] { platform::dispatchMain([this] { unplug(device); }); };
  const auto gone = remount();
  EXPECT_EQ(outcome(gone), RemountDeviceResponse(false, true, true));
  EXPECT_EQ(gone->progress().phase(), kPhaseFailed);
}

TEST_F(RemountTest, CanceledWhileWaitingItEndsCanceled) {
  facade->supportsRemount = true;
  std::atomic<bool> sent{false};
  facade->onRemount = [&sent] { sent = true; };
  const auto op = remount();
  op->startWithCompletionHandler({});
  op->allowDeviceAccess();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return sent.load(); }));
  op->cancel();
  ASSERT_TRUE(ostrel::test::waitUntil([&] { return op->isComplete(); }));
  EXPECT_EQ(op->progress().phase(), kPhaseCanceled);
}

TEST_F(RemountTest, TheSimulatedUsbDeviceSetsItsClockThenLeavesAndComesBackAsAVolume) {
  usbsim::SimPacketDeviceData data;
  data.unitId = kUnitID;
  data.protocols = "P000 L001 A010 A100 D110 A1050 A1051";
  const auto simulated = std::make_shared<usbsim::SimPacketDevice>(data);
  const auto backend = std::make_shared<usbsim::SimUsbBackend>(simulated);
  iou::SetUsbConfig({0x2AD4, backend});
  registerDodozeModeDevices();
  const auto restore = qScopeGuard([] {
    DeviceKinds::registerKind(kMountTypeDodozeModeUSB, nullptr);
    DeviceKinds::registerKind(kMountTypeDodozeModeANT, nullptr);
    USBDodozeModeMountPoint::setUnitIdReader(nullptr);
    iou::SetUsbConfig({});
  });
  const MountPointPtr packet =
      std::make_shared<USBDodozeModeMountPoint>(USBRegistryInfo{41, QString::fromStdString(backend->PortPath()), 1});
  ASSERT_TRUE(packet->connected());
  services.attachedMountPoint = [packet](quint32 unit) { return unit == kUnitID ? packet : nullptr; };
  const DeviceAgentPtr agent = DeviceKinds::kindFor(kMountTypeDodozeModeUSB)->connect(packet, nullptr);
  const DeviceAgentSource volumes = services.agents;
  services.agents = [agent, volumes](const MountPointPtr& mountPoint) {
    return mountPoint && mountPoint->mountType() == kMountTypeDodozeModeUSB ? agent : volumes(mountPoint);
  };
  // Asked to remount, the device leaves the bus and its volume comes back.
  simulated->OnRemount([this, backend] {
    platform::dispatchMain([this, backend] {
      backend->Unplug();
      unplug(device);
      replug(device);
    });
  });
  const QDateTime before = QDateTime::currentDateTimeUtc();
  const auto op = remount();
  EXPECT_EQ(outcome(op), RemountDeviceResponse(true, true, true));
  EXPECT_EQ(op->progress().phase(), kPhaseSucceeded);
  simulated->OnRemount(nullptr);

  QList<uint16_t> commands;
  for (const auto& [id, payload] : simulated->Received())
    if (id == 6724 || id == 1071) commands.append(id);
  EXPECT_EQ(commands, (QList<uint16_t>{6724, 1071}));
  ASSERT_TRUE(simulated->Clock());
  const QDateTime epoch(QDate(1989, 12, 31), QTime(0, 0), QTimeZone::utc());
  EXPECT_GE(epoch.addSecs(*simulated->Clock()), before.addSecs(-1));
  EXPECT_FALSE(backend->Plugged());
}
