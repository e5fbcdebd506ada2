#pragma once
// The options of one universal map of the active device: reinstall it through the update
// wizard, install it to the computer (when the map carries a computer install) through the
// universal-map progress page, and a link to the maker's map-planning program. Both installs
// pass the map's licence agreements first.

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/updates/UpdateGroup.h"

#include <QWidget>

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;
class ServiceClient;

class UniversalMapOptionsViewController : public BackButtonPage, public LeaveGuard {
  Q_OBJECT

 public:
  // `device` null: the active item's device.
  UniversalMapOptionsViewController(UniversalMap map, UpdateGroup updateGroup, NavigationController& navController,
                                    BannerBar& notificationCenter, ServiceClient& client,
                                    ClientDevicePtr device = nullptr, QWidget* parent = nullptr);

  bool mayLeavePage() override { return true; }

  // The preferred region's name with the map's version, else the map's own name.
  static QString getDisplayName(const UniversalMap& map);

  QLabel* mapTitle() const { return mMapTitle; }
  QWidget* installToComputerView() const { return mInstallToComputerView; }
  QPushButton* reinstallButton() const { return mReinstallButton; }
  QPushButton* installToComputerButton() const { return mInstallToComputerButton; }

  void reinstallButtonClick();
  void installToComputerButtonClick();
  void learnAboutQuarrowButtonClick();

 private:
  void promptEulas(std::function<void(bool accepted)> then);

  UniversalMap mMap;
  UpdateGroup mUpdateGroup;
  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  ServiceClient& mClient;
  ClientDevicePtr mDevice;

  QLabel* mMapTitle = nullptr;
  QWidget* mInstallToComputerView = nullptr;
  QPushButton* mReinstallButton = nullptr;
  QPushButton* mInstallToComputerButton = nullptr;
};
