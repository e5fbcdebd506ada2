#pragma once
// The page of a web install whose content fits more than one of the user's devices: one row
// per compatible device (image, name, serial number) and a last row to add a device. Pressing
// a device makes sure it is attached, gets its update group from the service (asking for an
// update check when the service has none yet) and hands the manifest's updates for that device
// to the web-install agent. A second press while a check runs replaces the device waited for.

#include "client/UI/Shared/ChooseDeviceModel.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/WebInstallAgent.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/updates/InstallRecords.h"
#include "platform/Error.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>
#include <memory>
#include <optional>

class IPCClientListener;
class ServiceClient;

class ChooseDeviceViewController : public QWidget, public ipc::UpdateCallbacks, public HidesNavBar {
  Q_OBJECT

 public:
  static constexpr int kDeviceRowHeight = 64;
  static constexpr int kAddRowHeight = 44;

  // `unitIdToUpdates`: per unit id, the manifest's updates for that device.
  ChooseDeviceViewController(QHash<quint32, QVariantList> unitIdToUpdates, QList<ClientDevice> compatibleDevices,
                             const PageContext& context, ServiceClient& client,
                             WebInstallManifestDetails manifestDetails, WebInstallAgent* webInstallAgent,
                             QWidget* parent = nullptr);
  ~ChooseDeviceViewController() override;

  bool hideNavBar() const override { return true; }
  const QList<ChooseDeviceModel>& deviceItems() const { return mDeviceItems; }
  int numberOfRows() const { return int(mDeviceItems.size()) + 1; }
  int heightOfRow(int row) const;
  bool isWaitingForUpdates() const { return mWaitingForUpdates; }
  const PageNotificationPtr& installNotification() const { return mInstallNotification; }

  void deviceButtonPressed(int row);
  // The device chosen and connected: its updates go to the web install (asked for first when none
  // are known).
  void deviceChosen(const ClientDevice& device);
  void addDeviceButtonPressed();
  void cancelButtonPressed();

  // Listener callbacks.
  void updatesAvailable(const UpdateGroup& group) override;
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>& error) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildViews();
  void postBanner();
  void handOver(const UpdateGroup& group, const ClientDevice& device);

  QHash<quint32, QVariantList> mUnitIdToUpdates;
  QList<ClientDevice> mCompatibleDevices;
  QList<ChooseDeviceModel> mDeviceItems;
  WebInstallManifestDetails mManifestDetails;
  QString mDisplayName;
  WebInstallAgent* mWebInstallAgent;
  PageContext mContext;
  ServiceClient& mClient;
  ListenerRegistration mListening;
  PageNotificationPtr mInstallNotification;
  bool mWaitingForUpdates = false;
  std::optional<ClientDevice> mSelectedDevice;
};
