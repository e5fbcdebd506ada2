#pragma once
// The first pod on an updatable map SD card's dashboard. It asks the service for the card's
// map update and for the map the card holds and shows one of three views: checking, a free
// update (its version and install time) or no update (the card's map version; a paid update is
// the purchase pod's). Install and see details make sure the card belongs to the user's
// account (signing in when needed), check the update fits on the card, have its licence
// agreements accepted and open the update intro page; the links open the update's details
// page and the card map's options page.

#include "client/UI/Dashboard/SdCardCheckPod.h"
#include "client/UI/Shared/NavBarAware.h"

#include <QPointer>

class QPushButton;

class UpdatableSdCardQueuePodViewController : public SdCardCheckPod, public LeaveGuard {
  Q_OBJECT

 public:
  UpdatableSdCardQueuePodViewController(DashboardViewController* dashboard, ServiceClient& client,
                                        NavigationController& navController, BannerBar& notificationCenter,
                                        UpdateCheckHelper& updateCheckHelper, DodozeUpdatableSdCard card,
                                        ActiveItem& activeItem);

  void viewWillAppear(bool animated) override;
  bool mayLeavePage() override { return true; }

  // Actions.
  void installButtonClick();
  void seeDetailsButtonClick() { installButtonClick(); }
  void checkForUpdatesButtonClick();
  void viewDetailsButtonClick();
  void mapDetailsButtonClick();

  // The service's answers.
  void dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) override;
  void dodozeSdCardReinstallAvailable(const SdCardUpdateResponse& response) override;

  const std::optional<SdCardMap>& sdCardMapReinstall() const { return mSdCardMapReinstall; }
  bool isCheckingForReinstalls() const { return mIsCheckingForReinstalls; }
  bool enableMapDetails() const { return mEnableMapDetails; }
  const QString& estimatedInstallTime() const { return mEstimatedInstallTime; }
  // The view the container shows: checkingForUpdatesView, freeUpdateAvailableView or
  // noUpdateAvailableView.
  QWidget* shownView() const;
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
  void registeredStep() override;

  std::optional<SdCardMap> mSdCardMapReinstall;
  QString mEstimatedInstallTime;
  bool mIsCheckingForReinstalls = false;
  bool mEnableMapDetails = true;
  // A query of this check failed and its alert was shown: the other's failure shows none.
  bool mFailureShown = false;

  QWidget* mFreeUpdateView = nullptr;
  QWidget* mNoUpdateView = nullptr;
  QLabel* mFreeVersionValue = nullptr;
  QLabel* mInstallTimeField = nullptr;
  QLabel* mLastCheckLabel = nullptr;
  QPushButton* mInstallButton = nullptr;
  QPushButton* mRefreshButton = nullptr;
  QPushButton* mViewDetailsButton = nullptr;
  QPushButton* mMapDetailsButton = nullptr;
};
