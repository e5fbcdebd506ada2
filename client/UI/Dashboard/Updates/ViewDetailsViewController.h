#pragma once
// The update details page of one device: every pending update, one row each (fitness-service
// files and watch apps share one row per kind), stacked under a header with the count and
// "Install All". A row installs itself; "Install All" collects what every row has chosen, sends
// watch apps to the watch-app store (asking about changed permissions), and then opens the
// update wizard, or, when only watch apps and fitness-service files were chosen, starts a sync
// with the fitness service. The rows are built once, from the group given.

#include "client/UI/Dashboard/Updates/DetailsRow.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/updates/UpdateGroup.h"

#include <QList>
#include <QMutex>
#include <QPointer>
#include <QWidget>
#include <memory>

class BannerBar;
class IPCClientListener;
class NavigationController;
class QFrame;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ServiceClient;
class ZantrioAppUpdateDetailsViewController;

// Operation type of the service's remount of a device.
inline constexpr quint64 kRemountOperationType = 0x8000000;

class ViewDetailsViewController : public QWidget,
                                  public PageStackViewController,
                                  public TableViewDelegate,
                                  public ipc::OperationCallbacks,
                                  public ShowsBackButton {
  Q_OBJECT
  Q_PROPERTY(bool connecting READ connecting NOTIFY connectingChanged)
  Q_PROPERTY(bool connectAnimating READ connectAnimating NOTIFY connectAnimatingChanged)

 public:
  ViewDetailsViewController(const UpdateGroup& group, ServiceClient& client, NavigationController& navController,
                            BannerBar* notificationCenter, bool isGolfSoftwareUpdateOnly, ActiveItem& activeItem,
                            QWidget* parent = nullptr);
  ~ViewDetailsViewController() override;

  const UpdateGroup& updateGroup() const { return mUpdateGroup; }
  ClientDevicePtr device() const { return mDevice; }
  bool isGolfSoftwareUpdateOnly() const { return mIsGolfSoftwareUpdateOnly; }
  quint64 updateCount() const { return mUpdateCount; }
  bool showBackButton() const override { return true; }
  bool connecting() const { return mConnecting; }
  bool connectAnimating() const { return mConnectAnimating; }

  // The rows in display order; row 0 is the header.
  int numberOfRows() const;
  QWidget* itemForRow(int row) const;
  QPushButton* installAllButton() const { return mInstallAllButton; }
  QString updatesAvailableText() const;
  bool syncHintShown() const;
  int tableUpdateCount() const { return mTableUpdates; }

  // Row services.
  void updateTableCells() override;
  void decrementUpdateCount();
  void addPod(QWidget* row);
  void removePod(QWidget* row);

  // Actions.
  void installAllPressed();
  void helpClicked();
  void installAll();
  // The apps the user let go to the store are sent, then the rest of the install.
  void sendApps(const QVariantList& selected, bool needsWizard, const QList<AppItem>& apps);
  void continueInstallAll(const QVariantList& selected, bool hasNonSyncUpdates);
  void navToManageMaps();

  // The service's callback (while shown).
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;

  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

 signals:
  void connectingChanged(bool connecting);
  void connectAnimatingChanged(bool animating);

 private:
  void buildViews();
  void initializePods();
  void updatesAvailableStringFormatter();
  void reloadTable();
  void setConnecting(bool value);
  void setConnectAnimating(bool value);
  QVariantList selectedUpdates() const;

  UpdateGroup mUpdateGroup;
  ServiceClient& mClient;
  ListenerRegistration mListening;
  NavigationController& mNavController;
  BannerBar* mNotificationCenter;
  bool mIsGolfSoftwareUpdateOnly;
  ActiveItem& mActiveItem;
  ClientDevicePtr mDevice;
  quint64 mUpdateCount = 0;
  mutable QMutex mPodsLock;
  QList<QPointer<QWidget>> mPods;
  QVariantList mAppSelection;  // what the watch-app section installs
  QPointer<ZantrioAppUpdateDetailsViewController> mAppSection;
  bool mConnecting = false;
  bool mConnectAnimating = false;
  int mTableUpdates = 0;

  QWidget* mHeaderView = nullptr;
  QLabel* mUpdatesAvailable = nullptr;
  QPushButton* mInstallAllButton = nullptr;
  QLabel* mSyncToInstallLabel = nullptr;
  QPushButton* mSyncHelp = nullptr;
  QFrame* mPopover = nullptr;
  QLabel* mHelpSyncText = nullptr;
  QVBoxLayout* mTableLayout = nullptr;
};
