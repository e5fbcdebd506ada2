#pragma once
// The first pod on an updatable map SD card's dashboard. It asks the service for the card's
// map update and for the map the card holds and shows one of three views: checking, a free
// update (its version and install time) or no update (the card's map version; a paid update is
// the purchase pod's). Install and see details make sure the card belongs to the user's
// account (signing in when needed), check the update fits on the card, have its licence
// agreements accepted and open the update intro page; the links open the update's details
// page and the card map's options page.

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "core/IPC/IPCSdCardCallbacks.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <QPointer>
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

class UpdatableSdCardQueuePodViewController : public DashboardPodController, public ipc::SdCardCallbacks {
  Q_OBJECT

 public:
  UpdatableSdCardQueuePodViewController(DashboardViewController* dashboard, ServiceClient& client,
                                        NavigationController& navController, BannerBar& notificationCenter,
                                        UpdateCheckHelper& updateCheckHelper, DodozeUpdatableSdCard card,
                                        ActiveItem& activeItem);
  ~UpdatableSdCardQueuePodViewController() override;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  Q_INVOKABLE bool shouldLeavePage() { return true; }

  // Actions.
  void installButtonClick();
  void seeDetailsButtonClick() { installButtonClick(); }
  void checkForUpdatesButtonClick();
  void viewDetailsButtonClick();
  void mapDetailsButtonClick();

  // The service's answers.
  void dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) override;
  void dodozeSdCardReinstallAvailable(const SdCardUpdateResponse& response) override;
  void updatableSdCardRegistered(bool success) override;

  const DodozeUpdatableSdCard& sdCard() const { return mSdCard; }
  const std::optional<SdCardMap>& sdCardMapUpdate() const { return mSdCardMapUpdate; }
  const std::optional<SdCardMap>& sdCardMapReinstall() const { return mSdCardMapReinstall; }
  bool isCheckingForUpdates() const { return mIsCheckingForUpdates; }
  bool isCheckingForReinstalls() const { return mIsCheckingForReinstalls; }
  bool isStillChecking() const { return mIsStillChecking; }
  bool enableMapDetails() const { return mEnableMapDetails; }
  bool registeredFromThisView() const { return mRegistration.registeredFromThisView(); }
  const QString& estimatedInstallTime() const { return mEstimatedInstallTime; }
  // The view the container shows: checkingForUpdatesView, freeUpdateAvailableView or
  // noUpdateAvailableView.
  QWidget* shownView() const;
  QLabel* versionValue() const { return mVersionValue; }
  QLabel* freeVersionValue() const { return mFreeVersionValue; }
  QPushButton* installButton() const { return mInstallButton; }
  QPushButton* refreshButton() const { return mRefreshButton; }
  QPushButton* viewDetailsButton() const { return mViewDetailsButton; }
  QPushButton* mapDetailsButton() const { return mMapDetailsButton; }

 private:
  void startChecks();
  // Whether the answer is this card's; a failed query's answer names no card.
  bool isForThisCard(const SdCardUpdateResponse& response) const;
  void answered(const SdCardUpdateResponse& response, std::optional<SdCardMap>& slot, bool& checking);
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
  std::optional<SdCardMap> mSdCardMapReinstall;
  QString mEstimatedInstallTime;
  bool mIsCheckingForUpdates = false;
  bool mIsCheckingForReinstalls = false;
  bool mIsStillChecking = true;
  bool mEnableMapDetails = true;
  // A query of this check failed and its alert was shown: the other's failure shows none.
  bool mFailureShown = false;

  QStackedWidget* mContainerView = nullptr;
  QWidget* mCheckingView = nullptr;
  QWidget* mFreeUpdateView = nullptr;
  QWidget* mNoUpdateView = nullptr;
  QLabel* mVersionValue = nullptr;
  QLabel* mFreeVersionValue = nullptr;
  QLabel* mInstallTimeField = nullptr;
  QLabel* mLastCheckLabel = nullptr;
  QPushButton* mInstallButton = nullptr;
  QPushButton* mRefreshButton = nullptr;
  QPushButton* mViewDetailsButton = nullptr;
  QPushButton* mMapDetailsButton = nullptr;
};
