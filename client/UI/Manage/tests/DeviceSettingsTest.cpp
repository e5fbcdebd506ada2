// The device settings editor on the fake service: the on/off rows, the group editor with its
// marks, its light-mode rule and its collected settings, and the pod's read, change detection,
// saving and leave question.

#include "client/UI/Manage/BooleanMenuFieldViewController.h"
#include "client/UI/Manage/Utilities/ConfigureSettingsPodViewController.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/UI/Manage/Utilities/SettingsMenuGroupViewController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/SwitchButton.h"
#include "client/tests/HubTestSupport.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/ProgramBannerBar.h"
#include "client/tests/support/ScriptedDialogRunner.h"
#include "client/tests/support/UiTestSupport.h"
#include "core/operation/OperationTypes.h"
#include "platform/NotificationCenter.h"
#include "tests/support/TestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kUnit = 3000000011;
constexpr quint32 kOtherUnit = 3000000012;

FitSetting setting(qint32 type, bool on, qint32 valueType = FitSetting::kValueTypeBoolean) {
  FitSetting s;
  s.type = type;
  s.value = on;
  s.valueType = valueType;
  return s;
}

QList<FitMenuField> fields(std::initializer_list<qint32> types) {
  QList<FitMenuField> out;
  for (qint32 type : types) out << FitMenuField(type, 4);
  return out;
}

// The bike light's menu: the light modes (high, medium, low, flash), then the automatic settings
// (brake light and the radar's automatic on and off).
FitMenuGroup lightMenu() {
  return FitMenuGroup({FitMenuGroup({}, fields({4, 5, 6, 7}), 1), FitMenuGroup({}, fields({1, 8}), 0)}, {},
                      FitMenuGroup::kRootIndex);
}

QList<FitSetting> lightSettings() {
  return {setting(1, true),  setting(4, true), setting(5, false),
          setting(6, false), setting(7, true), setting(8, false)};
}

QList<qint32> types(const QList<FitSetting>& settings) {
  QList<qint32> out;
  for (const FitSetting& s : settings) out << s.type;
  return out;
}

class DeviceSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hubtest::sharedItemsClient();
    env.useStrings({});  // texts are their keys
    fake.setListening(true);
    ASSERT_TRUE(fake.setupConnection());
    setDevice(true);
    fake.replyOptional("startReadFitSettings:", std::optional<OperationToken>(readToken));
    fake.replyOptional("startSaveSettingsForDevice:settings:", std::optional<OperationToken>(saveToken));
  }
  void TearDown() override { ActiveItem::sharedInstance().setDevice(nullptr); }

  void setDevice(bool connected) {
    hubtest::DeviceTraits traits;
    traits.unit = kUnit;
    traits.connected = connected;
    ClientDevice::Fields f = hubtest::device(traits).fields();
    f.model = QStringLiteral("Lumen 800");
    f.settingsMenu = lightMenu();
    device = ClientDevice(f);
    ActiveItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device));
  }
  void complete(const OperationToken& token, qint32 phase, const ProgressInfo& info = {}, quint32 unit = kUnit) {
    const DeviceOpProgress progress = ostrel::uitest::operationProgress(token, phase, 100, info);
    fake.fire([&](IPCClientListener& l) { l.updateStateChanged(progress, unit); });
  }
  ProgressInfo readResult(const QList<FitSetting>& settings) { return ProgressInfo{.response = settings}; }
  std::unique_ptr<ConfigureSettingsPodViewController> readPod() {
    auto pod =
        std::make_unique<ConfigureSettingsPodViewController>(nullptr, fake, nullptr, ActiveItem::sharedInstance());
    QCoreApplication::processEvents();
    complete(readToken, kPhaseSucceeded, readResult(lightSettings()));
    return pod;
  }
  // The row of a setting type in the pod's editor tree.
  BooleanMenuFieldViewController* row(SettingsMenuGroupViewController* editor, qint32 type) {
    for (BooleanMenuFieldViewController* r : editor->fieldVCs())
      if (r->fitSetting().type == type) return r;
    for (SettingsMenuGroupViewController* child : editor->groupsVCs())
      if (auto* r = row(child, type)) return r;
    return nullptr;
  }
  // The save's progress ends with this phase while its window runs.
  void finishSavesWith(qint32 phase) {
    fake.setOnCall([this, phase](const FakeIpcClient::Call& call) {
      if (call.selector != "startSaveSettingsForDevice:settings:") return;
      ostrel::uitest::onceRunning(context, [this, phase] { complete(saveToken, phase); });
    });
  }

  QObject context;
  ostrel::uitest::UiTestEnvironment env{0.05};
  ScriptedDialogRunner dialogs;
  FakeIpcClient fake;
  ClientDevice device;
  const OperationToken readToken{QStringLiteral("read-settings"), kOperationTypeReadFitSettings};
  const OperationToken saveToken{QStringLiteral("save-settings"), kOperationTypeWriteFitSettings};
};

// ---- Rows

TEST_F(DeviceSettingsTest, RowsAreTitledByTheirSettingType) {
  const struct {
    qint32 type;
    const char* mark;
    const char* title;
  } cases[] = {{7, "", "Flash"},
               {1, "", "AutoDeceleration"},
               {11, "*", "AutoBeam*"},
               {12, "", "Unknown"},
               {0, "**", "Unknown**"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    BooleanMenuFieldViewController r(FitMenuField(c.type, 4), setting(c.type, true), {}, QString::fromLatin1(c.mark));
    EXPECT_EQ(r.settingTitle()->text(), c.title);
    EXPECT_EQ(r.enabledState()->text(), "ENABLED");
  }
}

TEST_F(DeviceSettingsTest, ARowFlippedTwiceGivesItsReadValueAndADisabledRowIgnoresItsSwitch) {
  int posted = 0;
  platform::NotificationObserver observer = platform::NotificationCenter::defaultCenter().addObserver(
      QStringLiteral("rows-changed"), [&](const platform::Notification&) { ++posted; });
  BooleanMenuFieldViewController r(FitMenuField(5, 4), setting(5, false), QStringLiteral("rows-changed"), {});
  r.toggleButton()->click();
  EXPECT_TRUE(r.isOn());
  EXPECT_TRUE(r.toggleButton()->isChecked());
  EXPECT_EQ(r.enabledState()->text(), "ENABLED");
  EXPECT_TRUE(r.asFitSetting().value);
  r.toggleButton()->click();
  EXPECT_FALSE(r.asFitSetting().value);
  EXPECT_EQ(r.asFitSetting().type, 5);
  EXPECT_EQ(r.asFitSetting().valueType, FitSetting::kValueTypeBoolean);
  EXPECT_FALSE(r.fitSetting().value) << "the read setting stays as read";
  EXPECT_EQ(posted, 2);
  r.setIsEnabled(false);
  r.toggleClicked();
  EXPECT_FALSE(r.isOn());
  EXPECT_EQ(posted, 2);
}

// ---- Groups

TEST_F(DeviceSettingsTest, TheEditorCollectsItsRowsDepthFirstAndMarksTheRadarSettings) {
  const FitMenuGroup menu(
      {FitMenuGroup({FitMenuGroup({}, fields({9}), 0)}, fields({4, 5}), 1), FitMenuGroup({}, fields({1, 8, 3}), 0)},
      fields({2}), FitMenuGroup::kRootIndex);
  const QList<FitSetting> settings{setting(1, true), setting(2, false), setting(3, true, 0), setting(4, true),
                                   setting(5, true), setting(8, true),  setting(9, false)};
  SettingsMenuGroupViewController root(menu, settings, 4, nullptr, ActiveItem::sharedInstance());
  EXPECT_EQ(types(root.getSettings()), (QList<qint32>{2, 4, 5, 9, 1, 8}));
  EXPECT_TRUE(root.groupTitle()->isHidden());
  SettingsMenuGroupViewController* automated = root.groupsVCs().at(1);
  EXPECT_EQ(automated->groupTitle()->text(), "AutomatedSettings");
  EXPECT_EQ(root.groupsVCs().at(0)->groupTitle()->text(), "ManualSettings");
  // Type 3 has no value type: no row. Type 8 is marked and explained.
  ASSERT_EQ(automated->fieldVCs().size(), 2);
  EXPECT_EQ(automated->fieldVCs().at(1)->settingTitle()->text(), "AutoOnOff*");
  EXPECT_EQ(automated->fieldDescriptions()->text(), "*ApplicableToVormo");
  EXPECT_TRUE(root.groupsVCs().at(0)->fieldDescriptions()->isHidden());
}

TEST_F(DeviceSettingsTest, AGroupWithoutOnOffSettingsShowsNoRowsNorSaveButItsChildren) {
  const FitMenuGroup menu({FitMenuGroup({}, fields({4}), 1)}, fields({2}), FitMenuGroup::kRootIndex);
  SettingsMenuGroupViewController root(menu, {setting(2, true, 0), setting(4, true)}, 4, nullptr,
                                       ActiveItem::sharedInstance());
  EXPECT_TRUE(root.fieldVCs().isEmpty());
  EXPECT_TRUE(root.saveButton()->isHidden());
  EXPECT_TRUE(root.fieldsView()->isHidden());
  ASSERT_EQ(root.groupsVCs().size(), 1);
  EXPECT_EQ(root.groupsVCs().at(0)->fieldVCs().size(), 1);
  EXPECT_FALSE(root.groupsVCs().at(0)->saveButton()->isHidden());
}

TEST_F(DeviceSettingsTest, OneLightModeStaysOn) {
  const FitMenuGroup modes({}, fields({4, 5, 6}), 1);
  SettingsMenuGroupViewController group(modes, {setting(4, false), setting(5, true), setting(6, false)}, 4, nullptr,
                                        ActiveItem::sharedInstance());
  const auto enabled = [&] {
    QList<bool> out;
    for (auto* r : group.fieldVCs()) out << r->isEnabled();
    return out;
  };
  EXPECT_EQ(enabled(), (QList<bool>{true, false, true}));
  group.fieldVCs().at(2)->toggleClicked();
  EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));
  group.fieldVCs().at(1)->toggleClicked();
  EXPECT_EQ(enabled(), (QList<bool>{true, true, false}));
  group.fieldVCs().at(2)->toggleClicked();
  EXPECT_TRUE(group.fieldVCs().at(2)->isOn()) << "the last mode on is not switched off";
}

TEST_F(DeviceSettingsTest, WithoutTheDeviceGroupsWithFieldsShowThePlugInPrompt) {
  SettingsMenuGroupViewController root(lightMenu(), 4, ActiveItem::sharedInstance());
  EXPECT_TRUE(root.getSettings().isEmpty());
  EXPECT_TRUE(root.fieldDescriptions()->isHidden()) << "the root has no fields";
  ASSERT_EQ(root.groupsVCs().size(), 2);
  EXPECT_EQ(root.groupsVCs().at(0)->fieldDescriptions()->text(), "ChangeSettingsPlugInDevice");
  EXPECT_TRUE(root.groupsVCs().at(0)->saveButton()->isHidden());
}

// ---- The pod

TEST_F(DeviceSettingsTest, ThePodReadsTheSettingsOfItsDeviceOnly) {
  auto pod = std::make_unique<ConfigureSettingsPodViewController>(nullptr, fake, nullptr, ActiveItem::sharedInstance());
  QCoreApplication::processEvents();
  EXPECT_EQ(fake.count("startReadFitSettings:"), 1);
  EXPECT_FALSE(pod->menuVc());
  complete(readToken, kPhaseSucceeded, readResult(lightSettings()), kOtherUnit);
  complete(OperationToken(QStringLiteral("other"), kOperationTypeReadFitSettings), kPhaseSucceeded,
           readResult(lightSettings()));
  EXPECT_FALSE(pod->menuVc());
  complete(readToken, kPhaseSucceeded, readResult(lightSettings()));
  ASSERT_TRUE(pod->menuVc());
  EXPECT_TRUE(pod->menuVc()->isConnectedForm());
  EXPECT_EQ(types(pod->menuVc()->getSettings()), (QList<qint32>{4, 5, 6, 7, 1, 8}));
}

TEST_F(DeviceSettingsTest, AFailedReadShowsTheAlert) {
  auto pod = std::make_unique<ConfigureSettingsPodViewController>(nullptr, fake, nullptr, ActiveItem::sharedInstance());
  QCoreApplication::processEvents();
  complete(readToken, kPhaseFailed);
  ASSERT_EQ(dialogs.alerts().size(), 1);
  EXPECT_EQ(dialogs.alerts().at(0).messageKey, "SettingsFileNotFound");
  EXPECT_EQ(dialogs.alerts().at(0).informativeKey, "EditSettingsReplugDevice");
}

TEST_F(DeviceSettingsTest, WithoutTheDeviceThePodShowsTheGroupsWithoutReading) {
  setDevice(false);
  auto pod = std::make_unique<ConfigureSettingsPodViewController>(nullptr, fake, nullptr, ActiveItem::sharedInstance());
  QCoreApplication::processEvents();
  EXPECT_EQ(fake.count("startReadFitSettings:"), 0);
  ASSERT_TRUE(pod->menuVc());
  EXPECT_FALSE(pod->menuVc()->isConnectedForm());
  // The device comes: the settings are read.
  setDevice(true);
  fake.fire([&](IPCClientListener& l) { l.deviceConnected(device); });
  QCoreApplication::processEvents();
  EXPECT_EQ(fake.count("startReadFitSettings:"), 1);
  complete(readToken, kPhaseSucceeded, readResult(lightSettings()));
  EXPECT_TRUE(pod->menuVc()->isConnectedForm());
  // It goes: the edits are dropped.
  fake.fire([&](IPCClientListener& l) { l.deviceDisconnected(device); });
  EXPECT_FALSE(pod->menuVc()->isConnectedForm());
}

TEST_F(DeviceSettingsTest, ToggledBackIsNoChange) {
  auto pod = readPod();
  BooleanMenuFieldViewController* flash = row(pod->menuVc(), 7);
  ASSERT_TRUE(flash);
  flash->toggleClicked();
  EXPECT_TRUE(pod->settingHaveChanged(pod->menuVc()->getSettings()));
  flash->toggleClicked();
  EXPECT_FALSE(pod->settingHaveChanged(pod->menuVc()->getSettings()));
  pod->saveSettings();
  EXPECT_EQ(fake.count("startSaveSettingsForDevice:settings:"), 0);
  EXPECT_EQ(ostrel::uitest::leaves(*pod), true);
  EXPECT_TRUE(dialogs.alerts().isEmpty());
  // A setting the baseline lacks counts as changed.
  EXPECT_TRUE(pod->settingHaveChanged({setting(10, false)}));
  EXPECT_FALSE(pod->settingHaveChanged({setting(10, false, 2)})) << "only on/off settings are compared";
}

// Leaving with a change asks; "SaveChanges" saves the whole list and stays, "DontSave" leaves.
TEST_F(DeviceSettingsTest, TheLeaveQuestion) {
  auto pod = readPod();
  row(pod->menuVc(), 5)->toggleClicked();
  dialogs.answerAlerts({1});
  EXPECT_EQ(ostrel::uitest::leaves(*pod), true);
  EXPECT_EQ(dialogs.alerts().last().messageKey, "SaveWarningTitle");
  EXPECT_EQ(fake.count("startSaveSettingsForDevice:settings:"), 0);
  finishSavesWith(kPhaseSucceeded);
  dialogs.answerAlerts({0});
  EXPECT_EQ(ostrel::uitest::leaves(*pod), false);
  // The save's progress window stays up its (scaled) minimum time; the page follows its end.
  EXPECT_TRUE(ostrel::test::waitUntil([] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (qobject_cast<OperationProgressWindowController*>(top) && top->isVisible()) return false;
    return true;
  }));
  ostrel::test::runQueuedWork();
  ASSERT_EQ(fake.count("startSaveSettingsForDevice:settings:"), 1);
  Decoder sent(fake.calls().last().arguments);
  EXPECT_EQ(sent.decodeUInt32(), kUnit);
  QList<FitSetting> list;
  sent.codeRecordArray(list);
  EXPECT_FALSE(sent.finish().has_value());
  EXPECT_EQ(types(list), (QList<qint32>{4, 5, 6, 7, 1, 8}));
  // The whole list went, and once the device took it, it is the baseline: nothing is asked now.
  EXPECT_EQ(types(pod->menuSettings()), (QList<qint32>{4, 5, 6, 7, 1, 8}));
  EXPECT_TRUE(pod->originalSettingByType(5)->value);
  const int asked = int(dialogs.alerts().size());
  EXPECT_EQ(ostrel::uitest::leaves(*pod), true);
  EXPECT_EQ(dialogs.alerts().size(), asked);
}

TEST_F(DeviceSettingsTest, AFailedSaveKeepsTheBaseline) {
  auto pod = readPod();
  row(pod->menuVc(), 5)->toggleClicked();
  finishSavesWith(kPhaseFailed);
  pod->saveSettings();
  EXPECT_EQ(fake.count("startSaveSettingsForDevice:settings:"), 1);
  ASSERT_TRUE(pod->originalSettingByType(5));
  EXPECT_FALSE(pod->originalSettingByType(5)->value);
  EXPECT_TRUE(pod->settingHaveChanged(pod->menuVc()->getSettings()));
}

// A fast save can end while its start call still waits for the token: the service reports the
// end first. It is told as it ended, and a success is the new baseline.
TEST_F(DeviceSettingsTest, ASaveThatEndsBeforeItsStartCallReturnsIsToldAsItEnded) {
  struct Case {
    qint32 phase;
    const char* banner;
    bool newBaseline;
  };
  for (const Case& c : {Case{kPhaseSucceeded, "ChangesSaved", true}, Case{kPhaseFailed, "ErrorSavingChanges", false}}) {
    SCOPED_TRACE(c.banner);
    ostrel::uitest::ProgramBannerBar banners;
    banners.setFilterUnitID(kUnit);
    auto pod =
        std::make_unique<ConfigureSettingsPodViewController>(nullptr, fake, &banners, ActiveItem::sharedInstance());
    QCoreApplication::processEvents();
    complete(readToken, kPhaseSucceeded, readResult(lightSettings()));
    row(pod->menuVc(), 5)->toggleClicked();
    fake.setOnCall([this, &c](const FakeIpcClient::Call& call) {
      if (call.selector == "startSaveSettingsForDevice:settings:") complete(saveToken, c.phase);
    });
    pod->saveSettings();
    fake.setOnCall({});
    ASSERT_TRUE(ostrel::test::waitUntil([&] { return banners.currentNotification() != nullptr; }));
    EXPECT_EQ(banners.currentNotification()->displayText(), c.banner);
    EXPECT_FALSE(pod->saveToken());
    ASSERT_TRUE(pod->originalSettingByType(5));
    EXPECT_EQ(pod->originalSettingByType(5)->value, c.newBaseline);
    EXPECT_TRUE(ostrel::test::waitUntil([] {
      for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<OperationProgressWindowController*>(top) && top->isVisible()) return false;
      return true;
    }));
  }
}

TEST_F(DeviceSettingsTest, ThePodListensAgainEachTimeItShows) {
  QWidget window;
  auto* pod = new ConfigureSettingsPodViewController(nullptr, fake, nullptr, ActiveItem::sharedInstance(), &window);
  window.show();
  EXPECT_TRUE(pod->isListening());
  pod->hide();
  EXPECT_FALSE(pod->isListening());
  pod->show();
  EXPECT_TRUE(pod->isListening());
  QCoreApplication::processEvents();
  complete(readToken, kPhaseSucceeded, readResult(lightSettings()));
  EXPECT_TRUE(pod->menuVc());
}

}  // namespace
