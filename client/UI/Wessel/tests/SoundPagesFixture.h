#pragma once
// What the sound pages' tests share: the pages of a dog-training device over the fake service and
// a temporary custom-sound folder.

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ImportView.h"
#include "client/UI/Wessel/EditNameWindowController.h"
#include "client/UI/Wessel/SelectSoundWindowController.h"
#include "client/UI/Wessel/SoundItem.h"
#include "client/UI/Wessel/SoundLibraryViewController.h"
#include "client/UI/Wessel/SoundPreview.h"
#include "client/UI/Wessel/SoundViewController.h"
#include "client/Util/Colors.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/FakeSoundPlayer.h"
#include "client/tests/support/KeyboardWalk.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/SoundSamples.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/IPC/SharedRecords.h"
#include "core/operation/OperationTypes.h"
#include "core/tests/web/WebTestSupport.h"
#include "platform/PropertyList.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"
#include "tests/support/TestEnv.h"
#include "tests/support/WavFiles.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace soundpagestest {

using namespace std::chrono_literals;
using ostrel::test::waitUntil;
using ostrel::test::WavBuilder;
using sound_samples::kUnit;

// The object arguments of every call of that selector so far.
inline QList<QVariant> sentObjects(const FakeIpcClient& fake, const QByteArray& selector) {
  QList<QVariant> out;
  for (const FakeIpcClient::Call& call : fake.calls()) {
    if (call.selector != selector) continue;
    Decoder decoder(call.arguments);
    out << decoder.decodeObject();
  }
  return out;
}

inline QStringList namesOf(const SoundItems& items) {
  QStringList out;
  for (const SoundItemPtr& item : items) out << item->friendlyName();
  return out;
}

class SoundPagesTest : public ::testing::Test {
 public:
  void SetUp() override {
    env.useStrings({});  // texts are their keys
    registerSharedRecordClasses();
    fake.setListening(true);
    fake.setupConnection();
    device = std::make_shared<const ClientDevice>(sound_samples::device());
    fake.replyOptional("getManagedDeviceWithID:", std::optional<ClientDevice>(*device));
    fake.replyOptional("updatesForDevice:", std::optional<UpdateGroup>(sound_samples::updateGroup()));
    ConnectDeviceWindowController::setModalOverride([this](quint32, ServiceClient&) {
      return connected ? ConnectDeviceWindowController::kConnected : ConnectDeviceWindowController::kCancelled;
    });
  }
  void TearDown() override { ConnectDeviceWindowController::setModalOverride(nullptr); }

  CustomSoundList list() const {
    return CustomSoundList(dir.filePath(QStringLiteral("CustomSounds.plist")),
                           dir.filePath(QStringLiteral("CustomSounds")));
  }
  // A custom sound with its copy in the folder.
  SoundItemPtr customSound(const QString& name, const QString& id) {
    const QString path = list().pathForIdentifier(id);
    QDir().mkpath(QFileInfo(path).path());
    ostrel::test::writeFile(path, WavBuilder().build());
    return std::make_shared<SoundItem>(name, path, id, true);
  }
  QString wav(const QString& name, const WavBuilder& builder = {}) {
    const QString path = dir.filePath(QStringLiteral("chosen/") + name);
    QDir().mkpath(QFileInfo(path).path());
    ostrel::test::writeFile(path, builder.build());
    return path;
  }
  std::unique_ptr<SoundLibraryViewController> library(const QList<HuntingAudioFile>& slotFiles = {}) {
    auto page = std::make_unique<SoundLibraryViewController>(
        fake, nullptr, &banners, [this](QWidget*, std::function<void(const QList<QUrl>&)> given) { given(chosen); },
        list(), device, slotFiles);
    page->resize(700, 500);
    page->show();
    page->viewWillAppear(false);
    return page;
  }
  QStringList rowNames(const SoundLibraryViewController& page) const {
    QStringList out;
    for (const SoundLibraryItemViewController* row : page.soundLibraryViews()) out << row->soundItem()->friendlyName();
    return out;
  }
  // Imports the chosen files and waits for the import's end.
  void importChosen(SoundLibraryViewController& page) {
    bool finished = false;
    QObject::connect(&page, &SoundLibraryViewController::importFinished, [&] { finished = true; });
    page.importSoundPressed();
    ASSERT_TRUE(waitUntil([&] { return finished; }, 10s));
  }
  QString bannerText() const {
    const PageNotificationPtr shown = banners.currentNotification();
    return shown ? shown->displayText() : QString();
  }

  ostrel::uitest::UiTestEnvironment env{0.01};
  FakeIpcClient fake;
  ScriptedDialogRunner dialogs;
  FakeSoundPlayer player;
  ostrel::uitest::ProgramBannerBar banners;
  QTemporaryDir dir;
  std::shared_ptr<const ClientDevice> device;
  QList<QUrl> chosen;
  bool connected = true;
};

}  // namespace soundpagestest
