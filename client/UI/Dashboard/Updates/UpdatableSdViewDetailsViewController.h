#pragma once
// The details of one map update for an updatable map SD card: its name, version, download
// size and installation time, and an install button that has the map's licence agreements
// accepted and opens the update intro page.

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavBarPages.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/updates/sdcards/SdCardRecords.h"

#include <QWidget>

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;
class ServiceClient;

class UpdatableSdViewDetailsViewController : public BackButtonPage, public LeaveGuard {
  Q_OBJECT

 public:
  UpdatableSdViewDetailsViewController(SdCardMap map, ServiceClient& client, NavigationController& navController,
                                       BannerBar& notificationCenter, QWidget* parent = nullptr);

  bool mayLeavePage() override { return true; }

  const SdCardMap& map() const { return mMap; }
  quint64 totalContentSize() const { return mTotalContentSize; }
  QLabel* mapTitle() const { return mMapTitle; }
  QLabel* mapVersion() const { return mMapVersion; }
  QLabel* mapFileSize() const { return mMapFileSize; }
  QLabel* mapInstallTime() const { return mMapInstallTime; }
  QPushButton* installButton() const { return mInstallButton; }

  void installButtonClick();

 private:
  SdCardMap mMap;
  ServiceClient& mClient;
  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  quint64 mTotalContentSize = 0;
  QLabel* mMapTitle = nullptr;
  QLabel* mMapVersion = nullptr;
  QLabel* mMapFileSize = nullptr;
  QLabel* mMapInstallTime = nullptr;
  QPushButton* mInstallButton = nullptr;
};
