// The sound pages with the real service over the real IPC connection and the sample dog-training
// device (tools/devices/Wessel20) attached as a volume: the slots page shows its three sounds, a
// WAV imported into the library is written into slot 2, and the device's slots read back with it.

#include "DeviceLib/Detection/Workspace.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Wessel/SelectSoundWindowController.h"
#include "client/UI/Wessel/SoundLibraryViewController.h"
#include "client/UI/Wessel/SoundViewController.h"
#include "client/tests/support/FakeSoundPlayer.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/ServiceTestSetup.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/device/ClientDevice.h"
#include "core/util/NonVol.h"
#include "core/util/OstrelConstants.h"
#include "platform/UserDefaults.h"
#include "tests/support/ServiceProcess.h"
#include "tests/support/Simulator.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WavFiles.h"

#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace ostrel::test;
using namespace std::chrono_literals;

namespace {

constexpr quint32 kWesselUnit = 3987654321u;

// Shows the page and waits for its slots.
bool loadSlots(NavigationController& stack, SoundViewController* page, bool push) {
  bool loaded = false;
  const QMetaObject::Connection connection =
      QObject::connect(page, &SoundViewController::slotsLoaded, [&] { loaded = true; });
  if (push) stack.setRootViewController(page, false);
  else stack.popViewControllerAnimated(false);
  const bool done = waitUntil([&] { return loaded; }, 30s);
  QObject::disconnect(connection);
  return done;
}

}  // namespace

TEST(SoundPagesWithService, AnImportedSoundIsWrittenIntoSlotTwoAndReadBack) {
  ostrel::uitest::UiTestEnvironment env{0.01};
  ScriptedDialogRunner dialogs;
  FakeSoundPlayer player;
  // The simulator's software answers and no map updates: the device's update check completes.
  ostrel::uitest::SoftwareOnlySimulator simulator;
  ASSERT_TRUE(simulator.isRunning());
  const QString volume = QDir::home().filePath(QStringLiteral("volumes/WESSEL"));
  ASSERT_TRUE(copyFolder(sourceDir() + QStringLiteral("/tools/devices/Wessel20"), volume));
  ostrel::uitest::useServiceMountTable(mountTableLine(volume));

  ServiceProcess service;
  IPCClient ipc(IPCClient::Options{});
  IpcServiceClient client(ipc);
  ASSERT_TRUE(service.start(ipc, 20s));
  ASSERT_TRUE(addFoundDevice(ipc, kWesselUnit));
  std::optional<ClientDevice> record;
  ASSERT_TRUE(waitUntil(
      [&] {
        record = ipc.service()->getManagedDeviceWithID(kWesselUnit);
        return record && record->connected();
      },
      20s));
  const auto device = std::make_shared<const ClientDevice>(*record);

  QTemporaryDir sounds;
  const CustomSoundList list(sounds.filePath(QStringLiteral("CustomSounds.plist")),
                             sounds.filePath(QStringLiteral("CustomSounds")));
  const QString chosenFile = sounds.filePath(QStringLiteral("Rex Come Here.wav"));
  WavBuilder recording;
  recording.dataBytes = 6400;
  writeFile(chosenFile, recording.build());

  NavigationController stack{QRect(0, 0, 900, 600)};
  ostrel::uitest::ProgramBannerBar banners;
  auto* page = new SoundViewController(
      client, &stack, &banners, device, list,
      [&](QWidget*, std::function<void(const QList<QUrl>&)> chosen) { chosen({QUrl::fromLocalFile(chosenFile)}); });
  ASSERT_TRUE(loadSlots(stack, page, true));
  for (int slot = 1; slot <= 3; ++slot) {
    SCOPED_TRACE(slot);
    ASSERT_TRUE(page->slotAudioFile(slot).has_value());
    EXPECT_FALSE(page->slotNameLabel(slot)->text().isEmpty());
  }
  EXPECT_NE(page->slotAudioFile(2)->identifier(), "Rex Come Here");
  const QString slotOne = page->slotNameLabel(1)->text();

  // The library imports the WAV.
  page->viewSoundLibrary();
  auto* library = qobject_cast<SoundLibraryViewController*>(stack.visibleViewController());
  ASSERT_NE(library, nullptr);
  bool imported = false;
  QObject::connect(library, &SoundLibraryViewController::importFinished, [&] { imported = true; });
  library->importSoundPressed();
  ASSERT_TRUE(waitUntil([&] { return imported; }, 10s));
  ASSERT_EQ(library->customSoundItems().size(), 1);
  const SoundItemPtr sound = library->customSoundItems().first();
  EXPECT_EQ(sound->friendlyName(), "Rex Come Here");

  // Back on the slots page, slot 2 gets it through the select-sound sheet.
  ASSERT_TRUE(loadSlots(stack, page, false));
  dialogs.setOnSheet([](QDialog* sheet) {
    auto* select = qobject_cast<SelectSoundWindowController*>(sheet);
    for (int i = 0; i < select->numberOfRowsInTableView(); ++i)
      if (select->soundLibraryItems().at(i)->soundItem()->friendlyName() == "Rex Come Here") select->selectRow(i);
    select->saveButtonPressed();
  });
  int ended = -1;
  QObject::connect(page, &SoundViewController::changeEnded, [&](int code) { ended = code; });
  page->slotChange(2);
  ASSERT_TRUE(waitUntil([&] { return ended >= 0; }, 30s));
  ASSERT_EQ(ended, SelectSoundWindowController::kWritten);
  EXPECT_EQ(page->slotNameLabel(2)->text(), "Rex Come Here");
  EXPECT_EQ(readFile(page->slotAudioFile(2)->absolutePath()), recording.build());
  EXPECT_TRUE(page->slotAudioFile(2)->absolutePath().startsWith(volume));

  // A fresh read of the device's slots names the sound under its identifier.
  stack.setViewControllers({});
  ostrel::test::runQueuedWork();
  auto* again = new SoundViewController(client, &stack, &banners, device, list);
  ASSERT_TRUE(loadSlots(stack, again, true));
  ASSERT_TRUE(again->slotAudioFile(2).has_value());
  EXPECT_EQ(again->slotAudioFile(2)->identifier(), sound->identifier());
  EXPECT_EQ(again->slotNameLabel(2)->text(), "Rex Come Here");
  EXPECT_EQ(again->slotNameLabel(1)->text(), slotOne) << "slot 1 is as it was";
  ostrel::test::runQueuedWork();
  stack.view()->resize(900, 600);
  EXPECT_FALSE(ostrel::uitest::saveSnapshot(stack.view(), QStringLiteral("sound-slots-with-service")).isEmpty());

  stack.setViewControllers({});
  ostrel::test::runQueuedWork();
  EXPECT_TRUE(service.stop());
}
