#pragma once
// The dashboard pod of the maps a device can buy and the maps it can reinstall. Its purchase
// button asks for the checkout country (the purchases' country window, answered 1 continue, 0
// cancelled, 1000 the country list could not be fetched) and opens the purchase options of the
// web checkout; each reinstallable map has a button that opens its map options page; refresh
// starts an update check. It follows the service's update callbacks and the dashboard's shared
// UpdateCheckHelper while it is shown.

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/IPC/IPCUpdateCallbacks.h"
#include "core/updates/UpdateGroup.h"

#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class NavigationController;
class QDialog;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ServiceClient;
class UpdateCheckHelper;

class PurchasePodViewController : public DashboardPodController,
                                  public ipc::OperationCallbacks,
                                  public ipc::UpdateCallbacks {
  Q_OBJECT

 public:
  PurchasePodViewController(DashboardViewController* dashboard, NavigationController& navController,
                            ServiceClient& client, std::optional<UpdateGroup> updateGroup,
                            BannerBar* notificationCenter, UpdateCheckHelper& updateCheckHelper, ActiveItem& activeItem,
                            QWidget* parent = nullptr);
  ~PurchasePodViewController() override;

  const std::optional<UpdateGroup>& updateGroup() const { return mUpdateGroup; }
  bool isCheckingForUpdates() const { return mIsCheckingForUpdates; }
  QString titleText() const;
  QString tableHeaderText() const;
  const QString& lastUpdateCheckField() const { return mLastUpdateCheckField; }
  // The reinstall rows: the maps in table order, and each row's options button.
  const QVariantList& reinstallMaps() const { return mReinstallMaps; }
  QPushButton* mapOptionsButtonAt(int row) const;
  QPushButton* purchasableButton() const { return mPurchasableButton; }
  QDialog* countrySelectWC() const { return mCountrySelectWC; }

  void resetReinstallTableWithUpdateGroup(const std::optional<UpdateGroup>& group);

  // Actions.
  void purchasableButtonPressed();
  void viewMapOptionsPressed(QPushButton* button);
  void checkForUpdatesPressed();

  // Listener callbacks.
  void updateCheckStartedForDevice(quint32 unitID) override;
  void updateCheckForDevice(quint32 unitID);
  void updateCheckForDevice(quint32 unitID, const std::optional<Error>&) override { updateCheckForDevice(unitID); }
  void updatesAvailable(const UpdateGroup& group) override;
  void updateStateChanged(quint32 unitID);
  void updateStateChanged(const DeviceOpProgress&, quint32 unitID) override { updateStateChanged(unitID); }

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 private:
  quint32 unitID() const;
  void refreshTitle();
  void helperCheckingChanged(bool checking);
  void observeHelper(bool observe);

  NavigationController& mNavController;
  ServiceClient& mClient;
  ListenerRegistration mListening;
  std::optional<UpdateGroup> mUpdateGroup;
  BannerBar* mNotificationCenter;
  QPointer<UpdateCheckHelper> mUpdateCheckHelper;
  ClientDevicePtr mPodDevice;
  QString mLastUpdateCheckField;
  bool mIsCheckingForUpdates = false;
  QVariantList mReinstallMaps;
  QPointer<QDialog> mCountrySelectWC;
  QList<QMetaObject::Connection> mHelperConnections;

  QLabel* mTitleField = nullptr;
  QLabel* mTableHeaderField = nullptr;
  QLabel* mLastCheckLabel = nullptr;
  QPushButton* mPurchasableButton = nullptr;
  QPushButton* mRefreshButton = nullptr;
  QStackedWidget* mContainerView = nullptr;
  QWidget* mReinstallsView = nullptr;
  QVBoxLayout* mReinstallsTable = nullptr;
  QList<QPushButton*> mRowButtons;
};
