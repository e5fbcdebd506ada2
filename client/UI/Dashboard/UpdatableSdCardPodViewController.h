#pragma once
// The pod on a device's dashboard while the device holds an updatable map SD card: it says a
// card is connected, and its button makes the card the active item and replaces the page stack
// with the card's own dashboard, where the card's pods check it for updates.

#include "client/UI/Dashboard/DashboardPodController.h"
#include "client/UI/Shared/HubSdCard.h"

class QLabel;
class QPushButton;

class UpdatableSdCardPodViewController : public DashboardPodController {
  Q_OBJECT

 public:
  UpdatableSdCardPodViewController(DashboardViewController* dashboard, ServiceClient& client,
                                   NavigationController& navController, BannerBar& notificationCenter, HubSdCard card,
                                   ActiveItem& activeItem);

  const HubSdCard& sdCard() const { return mSdCard; }
  QLabel* podHeader() const { return mPodHeader; }
  QPushButton* checkForUpdatesButton() const { return mCheckForUpdates; }

  void checkForUpdatesButtonClick();

 private:
  ServiceClient& mClient;
  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  HubSdCard mSdCard;
  QLabel* mPodHeader = nullptr;
  QLabel* mSdImage = nullptr;
  QPushButton* mCheckForUpdates = nullptr;
};
