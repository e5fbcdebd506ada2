#pragma once
// The pod on an updatable map SD card's dashboard that offers the card's paid map update: it
// asks the service for the card's update and shows the version of an update that can be
// bought. See Details makes sure the card belongs to the user's account (signing in when
// needed), checks the update fits on the card and opens the card's purchase page
// ("UpdatableSdCardMapPurchaseViewController" of the page factory).

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "core/IPC/IPCSdCardCallbacks.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class NavigationController;
class QLabel;
class QPushButton;
class QStackedWidget;
class ServiceClient;
class UpdateCheckHelper;

class UpdatableSdCardPurchasePodViewController : public DashboardPodController, public ipc::SdCardCallbacks {
  Q_OBJECT

 public:
  UpdatableSdCardPurchasePodViewController(DashboardViewController* dashboard, ServiceClient& client,
                                           NavigationController& navController, BannerBar& notificationCenter,
                                           UpdateCheckHelper& updateCheckHelper, DodozeUpdatableSdCard card,
                                           ActiveItem& activeItem);
  ~UpdatableSdCardPurchasePodViewController() override;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void seeDetailsButtonClick();
  // The service's answers.
  void dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) override;
  void updatableSdCardRegistered(bool success) override;

  const DodozeUpdatableSdCard& sdCard() const { return mSdCard; }
  const std::optional<SdCardMap>& sdCardMapUpdate() const { return mSdCardMapUpdate; }
  bool isCheckingForUpdates() const { return mIsCheckingForUpdates; }
  bool isStillChecking() const { return mIsStillChecking; }
  bool registeredFromThisView() const { return mRegistration.registeredFromThisView(); }
  // The view the container shows (checkingForUpdatesView or paidUpdateAvailableView); null
  // while the container is hidden.
  QWidget* shownView() const;
  QLabel* versionValue() const { return mVersionValue; }
  QPushButton* seeDetailsButton() const { return mSeeDetailsButton; }

 private:
  void setupPod();
  void registeredStep();

  ServiceClient& mClient;
  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  UpdateCheckHelper& mUpdateCheckHelper;
  DodozeUpdatableSdCard mSdCard;
  std::shared_ptr<IPCClientListener> mListener;
  sd_card_maps::CardRegistration mRegistration;
  std::optional<SdCardMap> mSdCardMapUpdate;
  bool mIsCheckingForUpdates = false;
  bool mIsStillChecking = true;

  QStackedWidget* mContainerView = nullptr;
  QWidget* mCheckingView = nullptr;
  QWidget* mPaidUpdateView = nullptr;
  QLabel* mVersionValue = nullptr;
  QPushButton* mSeeDetailsButton = nullptr;
};
