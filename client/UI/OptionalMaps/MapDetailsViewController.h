#pragma once
// The maps the device can get again, one row each: its map reinstalls, then those for the
// computer only, then its universal maps, each with an options button that opens the options
// page of that kind of map (the course options on a device that takes course updates).

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/updates/UpdateGroup.h"
#include "core/updates/map/MapUpdateRecords.h"

#include <QWidget>
#include <variant>

class BannerBar;
class NavigationController;
class QLabel;
class QPushButton;
class ServiceClient;

class MapDetailsViewController : public BackButtonPage, public LeaveGuard {
  Q_OBJECT

 public:
  using Row = std::variant<MapUpdate, ComputerMapUpdate, UniversalMap>;

  MapDetailsViewController(UpdateGroup updateGroup, NavigationController& navController, BannerBar& notificationCenter,
                           bool supportsFennickUpdates, ServiceClient& client, QWidget* parent = nullptr);

  bool mayLeavePage() override { return true; }

  // The rows in their order, and what each shows.
  const QList<Row>& allUpdates() const { return mAllUpdates; }
  struct RowTexts {
    QString label;
    QString name;
    QString button;
  };
  RowTexts textsOf(const Row& row) const;
  QPushButton* optionsButton(int row) const { return mButtons.value(row); }
  void optionsClicked(int row);

 private:
  UpdateGroup mUpdateGroup;
  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  bool mSupportsFennickUpdates;
  ServiceClient& mClient;
  QList<Row> mAllUpdates;
  QList<QPushButton*> mButtons;
};
