#pragma once
// The watch-app section of a device's update details page: one row per watch-app update with its
// version and an install button. Installing asks the watch-app store to install the app for the
// device (no update wizard) and, when that succeeded, starts a user-initiated sync of the device
// with the fitness service and closes the details page.
//
// The store request is the watch-app store's install query (signed with the device's token).

#include "client/UI/Util/ActiveItem.h"
#include "core/Zantrio/ZantrioRecords.h"
#include "platform/Error.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class NavigationController;
class ServiceClient;
class UpdateGroup;

class ZantrioAppUpdateDetailsViewController : public QWidget {
  Q_OBJECT

 public:
  // Asks the store to install the apps for the unit; `done` gets no error on success.
  using StoreInstaller = std::function<void(quint32 unitId, const QList<AppItem>& apps,
                                            std::function<void(const std::optional<Error>&)> done)>;
  // Replaces the store request (an empty installer brings it back).
  static void setStoreInstaller(StoreInstaller installer);
  // The store's install query, its answer delivered on the main thread.
  static void installWithStore(quint32 unitId, const QList<AppItem>& apps,
                               std::function<void(const std::optional<Error>&)> done);
  // The watch-app updates of a group, in the group's order.
  static QList<AppItem> updatesOfGroup(const UpdateGroup& group);

  ZantrioAppUpdateDetailsViewController(std::function<void()> updateTableCells, QList<AppItem> updates,
                                        ServiceClient& client, NavigationController& navigationController,
                                        ActiveItem& activeItem, QWidget* parent = nullptr);

  // Every update of the section: there is no selection per row.
  const QList<AppItem>& getSelectedUpdates() const { return mUpdates; }
  void install(const AppItem& update);
  // The update sent to the store for the device, once it is connected.
  void installOnDevice(quint32 unit, const AppItem& update);

 private:
  std::function<void()> mUpdateTableCells;
  QList<AppItem> mUpdates;
  ServiceClient& mClient;
  NavigationController& mNavigationController;
  ClientDevicePtr mDevice;
};
