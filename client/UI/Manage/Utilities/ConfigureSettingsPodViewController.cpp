#include "client/UI/Manage/Utilities/ConfigureSettingsPodViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Manage/Utilities/BackupPodViewController.h"
#include "client/UI/Manage/Utilities/SettingsMenuGroupViewController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/DialogRunner.h"
#include "core/consent/ConsentRecords.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace device_settings {

QList<FitSetting> settingsOfResponse(const ProgressInfo& info) {
  const auto* settings = info.responseAs<QList<FitSetting>>();
  return settings ? *settings : QList<FitSetting>();
}

std::optional<OperationToken> startSave(ServiceClient& client, quint32 unitID, const QList<FitSetting>& settings) {
  IPCServiceProtocol* service = client.service();
  if (!service) return std::nullopt;
  return service->startSaveSettingsForDevice(unitID, settings);
}

}  // namespace device_settings

ConfigureSettingsPodViewController::ConfigureSettingsPodViewController(UtilitiesViewController* utilities,
                                                                       BannerBar* notificationCenter)
    : ConfigureSettingsPodViewController(utilities, utilities ? utilities->client() : ServiceClient::shared(),
                                         notificationCenter, ActiveItem::sharedInstance()) {}

ConfigureSettingsPodViewController::ConfigureSettingsPodViewController(UtilitiesViewController* utilities,
                                                                       ServiceClient& client,
                                                                       BannerBar* notificationCenter,
                                                                       ActiveItem& activeItem, QWidget* parent)
    : UtilityPod(QStringLiteral("ConfigureSettingsPodViewController"), parent),
      mUtilController(utilities),
      mClient(client),
      mNotificationCenter(notificationCenter),
      mActiveItem(activeItem),
      mListening(client) {
  mDevice = activeItem.device();
  if (mDevice)
    if (IPCServiceProtocol* service = mClient.service())
      if (const std::optional<ClientDevice> fresh = service->getManagedDeviceWithID(mDevice->unitID()))
        mDevice = std::make_shared<const ClientDevice>(*fresh);
  if (!mDevice || !mDevice->settingsMenu()) {
    hide();
    return;
  }
  headerLabel()->hide();
  bodyLabel()->hide();
  mContainerView = new QWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  auto* container = new QVBoxLayout(mContainerView);
  container->setContentsMargins(0, 0, 0, 0);
  content()->addWidget(mContainerView);
  auto replies = std::make_shared<FunctionListener>(this);
  replies->onUpdateStateChangedForDevice = [this](const DeviceOpProgress& progress, quint32 unitID) {
    updateStateChanged(progress, unitID);
  };
  replies->onDeviceConnected = [this](const ClientDevice& device) { deviceConnected(device); };
  replies->onDeviceDisconnected = [this](const ClientDevice& device) { deviceDisconnected(device); };
  mListening.listenWith(replies);
  startListening();
  if (mDevice->connected()) {
    QTimer::singleShot(0, this, &ConfigureSettingsPodViewController::loadSettings);
  } else {
    setNotConnectState();
  }
}

ConfigureSettingsPodViewController::~ConfigureSettingsPodViewController() { stopListening(); }

UtilitiesViewController* ConfigureSettingsPodViewController::utilities() const {
  return qobject_cast<UtilitiesViewController*>(mUtilController.data());
}

void ConfigureSettingsPodViewController::startListening() { mListening.start(); }

void ConfigureSettingsPodViewController::stopListening() { mListening.stop(); }

void ConfigureSettingsPodViewController::showEvent(QShowEvent* event) {
  UtilityPod::showEvent(event);
  startListening();
}

void ConfigureSettingsPodViewController::hideEvent(QHideEvent* event) {
  UtilityPod::hideEvent(event);
  stopListening();
}

// ---- Reading

void ConfigureSettingsPodViewController::loadSettings() {
  IPCServiceProtocol* service = mClient.service();
  mLoadSettingsToken =
      mStarts.start([&] { return service ? service->startReadFitSettings(mDevice->unitID()) : std::nullopt; });
  if (!mLoadSettingsToken) {
    DLOG_WARN("ConfigureSettingsPodViewController - the service started no settings read for {}", mDevice->unitID());
  } else if (const std::optional<DeviceOpProgress> end = mStarts.takeEnd(*mLoadSettingsToken)) {
    updateStateChanged(*end, mDevice->unitID());
  }
}

void ConfigureSettingsPodViewController::updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) {
  if (!mDevice || unitID != mDevice->unitID() || !progress.isComplete() || mStarts.keep(progress)) return;
  if (mSaveToken && progress.token() == *mSaveToken) {
    // Only what the device took is the new baseline.
    if (progress.phase() == kPhaseSucceeded) mMenuSettings = mSavingSettings;
    mSaveToken.reset();
    return;
  }
  if (!mLoadSettingsToken || progress.token() != *mLoadSettingsToken) return;
  mLoadSettingsToken.reset();
  if (progress.phase() == kPhaseFailed) {
    DialogRunner::shared().ask(AlertSpec{QStringLiteral("SettingsFileNotFound"),
                                         QStringLiteral("EditSettingsReplugDevice"),
                                         {QStringLiteral("OkButton")}},
                               window());
    return;
  }
  if (progress.phase() != kPhaseSucceeded) return;
  mMenuSettings = device_settings::settingsOfResponse(progress.info());
  showEditor(new SettingsMenuGroupViewController(*mDevice->settingsMenu(), mMenuSettings, kApplicability, this,
                                                 mActiveItem, mContainerView));
}

void ConfigureSettingsPodViewController::showEditor(SettingsMenuGroupViewController* editor) {
  SettingsMenuGroupViewController* old = mMenuVc;
  mMenuVc = editor;
  mContainerView->layout()->addWidget(editor);
  if (old) old->deleteLater();
  updateGeometry();
  if (UtilitiesViewController* tab = utilities()) tab->updateTableCell(this);
}

void ConfigureSettingsPodViewController::setNotConnectState() {
  showEditor(
      new SettingsMenuGroupViewController(*mDevice->settingsMenu(), kApplicability, mActiveItem, mContainerView));
}

void ConfigureSettingsPodViewController::deviceConnected(const ClientDevice& device) {
  if (!mDevice || device.unitID() != mDevice->unitID()) return;
  QTimer::singleShot(0, this, &ConfigureSettingsPodViewController::loadSettings);
}

void ConfigureSettingsPodViewController::deviceDisconnected(const ClientDevice& device) {
  if (!mDevice || device.unitID() != mDevice->unitID()) return;
  mLoadSettingsToken.reset();
  setNotConnectState();
}

// ---- Changes

std::optional<FitSetting> ConfigureSettingsPodViewController::originalSettingByType(qint32 type) const {
  for (const FitSetting& setting : mMenuSettings)
    if (setting.type == type) return setting;
  return std::nullopt;
}

bool ConfigureSettingsPodViewController::settingHaveChanged(const QList<FitSetting>& settings) const {
  for (const FitSetting& setting : settings) {
    if (setting.valueType != FitSetting::kValueTypeBoolean) {
      DLOG_INFO("ConfigureSettingsPodViewController - unknown value type, ignoring for save checking");
      continue;
    }
    const std::optional<FitSetting> original = originalSettingByType(setting.type);
    if (!original || original->value != setting.value) return true;
  }
  return false;
}

void ConfigureSettingsPodViewController::saveSettings() {
  if (!mMenuVc || !mDevice) return;
  const QList<FitSetting> settings = mMenuVc->getSettings();
  const quint32 unit = mDevice->unitID();
  if (settings.isEmpty()) {
    DLOG_ERROR("ConfigureSettingsPodViewController - No settings to save for {}", unit);
    return;
  }
  if (!settingHaveChanged(settings)) {
    DLOG_INFO("ConfigureSettingsPodViewController - No settings have changed for {}", unit);
    return;
  }
  const bool music = mDevice->capabilities() && mDevice->capabilities()->supportsMusicManagement(*mDevice);
  const char* failure = music ? "ErrorSavingChangesFreeUpSpace" : "ErrorSavingChanges";
  mSavingSettings = settings;
  // A save that ended while its start call waited is told by its window as any other: the end
  // goes to the window as well as to the baseline here.
  const std::optional<OperationToken> token =
      mStarts.start([&] { return device_settings::startSave(mClient, unit, settings); });
  mSaveToken = token;
  const std::optional<DeviceOpProgress> early = token ? mStarts.takeEnd(*token) : std::nullopt;
  if (early) updateStateChanged(*early, unit);
  startListening();
  backup_operations::followInProgressWindow(mClient, unit, {token, early}, "Save", "Saving", "ChangesSaved", failure,
                                            mNotificationCenter, this);
}

bool ConfigureSettingsPodViewController::mayLeavePage() {
  if (!mMenuVc) return true;
  const QList<FitSetting> settings = mMenuVc->getSettings();
  return settings.isEmpty() || !settingHaveChanged(settings);
}

void ConfigureSettingsPodViewController::shouldLeavePage(std::function<void(bool)> decided) {
  if (mayLeavePage()) return decided(true);
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("SaveWarningTitle"),
                                       QStringLiteral("SaveWarningBody"),
                                       {QStringLiteral("SaveChanges"), QStringLiteral("DontSave")}},
                             this, [this, decided = std::move(decided)](int answer) {
                               if (answer == 0) {
                                 saveSettings();
                                 return decided(false);
                               }
                               decided(true);
                             });
}
