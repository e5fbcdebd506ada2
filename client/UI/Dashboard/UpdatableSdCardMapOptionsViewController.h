#pragma once
// The options of the map on an updatable map SD card: reinstall it. Reinstalling has the map's
// licence agreements accepted and opens the update intro page for the map.

#include "client/UI/Shared/NavBarAware.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <QWidget>

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;
class ServiceClient;

class UpdatableSdCardMapOptionsViewController : public QWidget,
                                                public PageStackViewController,
                                                public LeaveGuard,
                                                public ShowsBackButton {
  Q_OBJECT

 public:
  UpdatableSdCardMapOptionsViewController(SdCardMap map, NavigationController& navController,
                                          BannerBar& notificationCenter, ServiceClient& client,
                                          QWidget* parent = nullptr);

  bool showBackButton() const override { return true; }
  bool mayLeavePage() override { return true; }

  const SdCardMap& map() const { return mMap; }
  QLabel* mapTitle() const { return mMapTitle; }
  QPushButton* reinstallButton() const { return mReinstallButton; }

  void reinstallButtonClick();

 private:
  SdCardMap mMap;
  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  ServiceClient& mClient;
  QLabel* mMapTitle = nullptr;
  QPushButton* mReinstallButton = nullptr;
};
