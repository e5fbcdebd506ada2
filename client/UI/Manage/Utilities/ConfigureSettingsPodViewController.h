#pragma once
// The device settings pod of the utilities tab: the settings a device keeps in its settings FIT
// files (the bike lights' modes and automatic functions). It reads them through the service,
// shows them in the group editor, saves the whole edited list when something differs from what
// was read, and asks about unsaved changes when the page is left. Without the device it shows
// the groups without values and the prompt to connect it.
//
// Only a save that succeeded becomes the new baseline. The pod listens to the service while it
// is shown, and again each time it shows.

#include "DeviceFoundation/FitMenu.h"
#include "client/UI/Manage/Utilities/SettingsMenuGroupViewController.h"
#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Util/EarlyCompletions.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"
#include "core/operation/OperationToken.h"

#include <QPointer>
#include <memory>
#include <optional>

class ActiveItem;
class BannerBar;
class IPCClientListener;
class QWidget;
class UtilitiesViewController;

namespace device_settings {
// The settings of a finished read (the list of settings of its response).
QList<FitSetting> settingsOfResponse(const ProgressInfo& info);
// Starts the save of the whole list; no token while the service does not take it.
std::optional<OperationToken> startSave(ServiceClient& client, quint32 unitID, const QList<FitSetting>& settings);
}  // namespace device_settings

class ConfigureSettingsPodViewController : public UtilityPod, public LeaveGuard {
  Q_OBJECT

 public:
  // The applicability of the settings this pod edits.
  static constexpr qint32 kApplicability = 4;

  // In the utilities tab, with the tab's client and the shared active item.
  ConfigureSettingsPodViewController(UtilitiesViewController* utilities, BannerBar* notificationCenter);
  ConfigureSettingsPodViewController(UtilitiesViewController* utilities, ServiceClient& client,
                                     BannerBar* notificationCenter, ActiveItem& activeItem, QWidget* parent = nullptr);
  ~ConfigureSettingsPodViewController() override;

  const std::shared_ptr<const ClientDevice>& device() const { return mDevice; }
  const QList<FitSetting>& menuSettings() const { return mMenuSettings; }
  SettingsMenuGroupViewController* menuVc() const { return mMenuVc; }
  const std::optional<OperationToken>& loadSettingsToken() const { return mLoadSettingsToken; }
  const std::optional<OperationToken>& saveToken() const { return mSaveToken; }
  bool isListening() const { return mListening.isListening(); }

  // Asked by the utilities tab before the page is left.
  bool mayLeavePage() override;
  void shouldLeavePage(std::function<void(bool)> decided) override;
  void saveSettings();
  void loadSettings();
  void setNotConnectState();
  bool settingHaveChanged(const QList<FitSetting>& settings) const;
  std::optional<FitSetting> originalSettingByType(qint32 type) const;

  // Service callbacks.
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID);
  void deviceConnected(const ClientDevice& device);
  void deviceDisconnected(const ClientDevice& device);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void startListening();
  void stopListening();
  void showEditor(SettingsMenuGroupViewController* editor);
  UtilitiesViewController* utilities() const;

  QPointer<QObject> mUtilController;
  ServiceClient& mClient;
  BannerBar* mNotificationCenter = nullptr;
  ActiveItem& mActiveItem;
  std::shared_ptr<const ClientDevice> mDevice;
  std::optional<OperationToken> mLoadSettingsToken;
  std::optional<OperationToken> mSaveToken;
  EarlyCompletions mStarts;
  QList<FitSetting> mMenuSettings;
  QList<FitSetting> mSavingSettings;
  QPointer<SettingsMenuGroupViewController> mMenuVc;
  QWidget* mContainerView = nullptr;
  ListenerRegistration mListening;
};
