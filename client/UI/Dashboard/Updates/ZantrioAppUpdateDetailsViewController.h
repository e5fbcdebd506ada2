#pragma once
// The watch-app section of a device's update details page: one row per watch-app update with its
// version and an install button. Installing asks the watch-app store to install the app for the
// device (no update wizard) and, when that succeeded, starts a user-initiated sync of the device
// with the fitness service and closes the details page.
//
// The store request belongs to the watch-app store queries; until they are built in, the program
// installs its installer with setStoreInstaller() (without one an install fails with the server
// error).

#include "client/UI/Util/ActiveItem.h"
#include "platform/Error.h"

#include <QList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class NavigationController;
class ServiceClient;

// One watch-app update as the section shows it. The update group holds them as untyped values: a
// map with "appId", "name", "version" and "permissionsChanged".
struct WatchAppUpdate {
  QString appId;
  QString name;
  QString version;
  bool permissionsChanged = false;
  QVariant record;
  static WatchAppUpdate fromVariant(const QVariant& value);
};

class ZantrioAppUpdateDetailsViewController : public QWidget {
  Q_OBJECT

 public:
  // Installs the apps for the unit; `done` gets no error on success.
  using StoreInstaller = std::function<void(quint32 unitId, const QList<WatchAppUpdate>& apps,
                                            std::function<void(const std::optional<Error>&)> done)>;
  static void setStoreInstaller(StoreInstaller installer);

  ZantrioAppUpdateDetailsViewController(std::function<void()> updateTableCells, QList<WatchAppUpdate> updates,
                                        ServiceClient& client, NavigationController& navigationController,
                                        ActiveItem& activeItem, QWidget* parent = nullptr);

  // Every update of the section: there is no selection per row.
  const QList<WatchAppUpdate>& getSelectedUpdates() const { return mUpdates; }
  void install(const WatchAppUpdate& update);

 private:
  std::function<void()> mUpdateTableCells;
  QList<WatchAppUpdate> mUpdates;
  ServiceClient& mClient;
  NavigationController& mNavigationController;
  ClientDevicePtr mDevice;
};
