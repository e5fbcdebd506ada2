#pragma once
// The pod on an updatable map SD card's dashboard that offers the card's paid map update: it
// asks the service for the card's update and shows the version of an update that can be
// bought. See Details makes sure the card belongs to the user's account (signing in when
// needed), checks the update fits on the card and opens the card's purchase page
// ("UpdatableSdCardMapPurchaseViewController" of the page factory).

#include "client/UI/Dashboard/SdCardCheckPod.h"

class QPushButton;

class UpdatableSdCardPurchasePodViewController : public SdCardCheckPod {
  Q_OBJECT

 public:
  UpdatableSdCardPurchasePodViewController(DashboardViewController* dashboard, ServiceClient& client,
                                           NavigationController& navController, BannerBar& notificationCenter,
                                           UpdateCheckHelper& updateCheckHelper, DodozeUpdatableSdCard card,
                                           ActiveItem& activeItem);

  void viewWillAppear(bool animated) override;

  void seeDetailsButtonClick();
  // The service's answer.
  void dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) override;

  // The view the container shows (checkingForUpdatesView or paidUpdateAvailableView); null
  // while the container is hidden.
  QWidget* shownView() const;
  QPushButton* seeDetailsButton() const { return mSeeDetailsButton; }

 private:
  void setupPod();
  void registeredStep() override;

  QWidget* mPaidUpdateView = nullptr;
  QPushButton* mSeeDetailsButton = nullptr;
};
