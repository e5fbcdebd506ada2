// The device-action-required and vehicle-information windows of the update wizard.

#include "client/UI/Update/tests/SoftwarePageFixture.h"

using namespace softwarepagetest;

namespace {

// ---- The device-action-required and vehicle-information windows.

TEST_F(UpdateWizardTest, DeviceActionRequiredWaitsForTheDeviceWithoutPendingSoftware) {
  const auto pending = [this](bool value) {
    Coder coder;
    coder.encodeBool(value);
    fake.setReply("hasUnappliedPrimaryFirmwareUpdate:", coder.data());
  };
  pending(false);
  std::optional<int> answer;
  DeviceActionRequiredWindowController::showModalForDevice(kUnit, fake, nullptr, [&](int code) { answer = code; });
  EXPECT_EQ(answer, 1) << "at once";
  EXPECT_TRUE(dialogs.modalNames().isEmpty()) << "no window without pending software";

  pending(true);
  DeviceActionRequiredWindowController window(kUnit, fake);
  window.setResult(-1);
  fake.fire([](IPCClientListener& l) { l.deviceConnected(device()); });
  EXPECT_EQ(window.result(), -1) << "still holding the software";
  pending(false);
  ClientDevice::Fields other = device().fields();
  other.unitID = 7;
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(ClientDevice(other)); });
  EXPECT_EQ(window.result(), -1) << "another device";
  fake.fire([](IPCClientListener& l) { l.deviceConnected(device()); });
  EXPECT_EQ(window.result(), 1);
  EXPECT_EQ(fake.listenerCount(), 0) << "closing stops listening";
  DeviceActionRequiredWindowController shown(kUnit, fake);
  ostrel::uitest::saveSnapshot(&shown, QStringLiteral("DeviceActionRequiredWindowController"));
  DeviceXMLExpiredViewController expired;
  ostrel::uitest::saveSnapshot(&expired, QStringLiteral("DeviceXMLExpiredViewController"));
}

TEST_F(UpdateWizardTest, ADeviceThatComesWhileTheConnectWindowOpensNeedsNoWindow) {
  // The device attaches right after the first look, before the window listens: its news is gone,
  // and only asking the service again (its answer changes from the second call on) tells the
  // window that it need not wait.
  ConnectDeviceWindowController::setModalOverride(nullptr);
  ClientDevice::Fields away = device().fields();
  away.connected = false;
  fake.replyOptional("getFullDevice:", std::optional<ClientDevice>(ClientDevice(away)));
  int looks = 0;
  fake.setOnCall([&](const FakeIpcClient::Call& call) {
    if (call.selector == "getFullDevice:" && ++looks == 2)
      fake.replyOptional("getFullDevice:", std::optional<ClientDevice>(device()));
  });
  std::optional<int> answer;
  ConnectDeviceWindowController::showModalForDevice(kUnit, fake, nullptr, [&](int code) { answer = code; });
  EXPECT_EQ(answer, ConnectDeviceWindowController::kConnected) << "at once";
  EXPECT_TRUE(dialogs.modalNames().isEmpty()) << "no window for a device that is there";
  EXPECT_EQ(fake.listenerCount(), 0);
}

}  // namespace
