#pragma once
// Works out, before golf-course map updates are installed, whether all of them fit in the
// device's internal storage once the files they replace are gone. When they fit it ends at once;
// when they do not it offers the user a choice of courses (an install option of type 11 under
// "progress_install_options") and waits. The answer names the courses the user gave up: the
// files their recommended contents would replace are deleted from the device and the courses are
// recorded as the device's rejected maps. It installs nothing itself.
//
// The size decision counts each update's recommended content (its file and padding) and each
// addition once by part number (an addition only for reinstalls is left out of a new install of
// a recommended content); the room is the internal free space plus the files the updates would
// remove. The override "always_show_change_region" of the overrides file always asks.

#include "core/updates/InstallRecords.h"
#include "service/pellamService/operations/AbstractDeviceOperation.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

#include <functional>
#include <memory>

class XMLDevice;

class PrepareGolfCoursesOperation : public AbstractDeviceOperation {
 public:
  struct Services {
    // The update store's map records and the device's rejected maps.
    std::shared_ptr<GolfMapStore> store;
    // The agents of the devices; null: the shared device I/O facade's.
    DeviceAgentSource agents;
    // Whether the user is always asked; null: the overrides file's "always_show_change_region",
    // read once per process.
    std::function<bool()> alwaysShowChangeRegion;
  };

  // The store's record of each requested update (one the store does not know is left out and
  // logged).
  PrepareGolfCoursesOperation(const QList<MapUpdate>& updates, std::shared_ptr<XMLDevice> device, Services services);

  // "PrepareGolf-<unit id>", operation type 0x2000.
  static OperationToken tokenFor(quint32 unitID);
  // The override as the overrides file holds it, read once per process.
  static bool alwaysShowChangeRegion();

  const QList<MapUpdateEx>& updates() const { return mUpdates; }
  // One option: type 1 when the updates fit in the internal space expected after their removals,
  // type 11 (the user chooses) otherwise or under the override; both with that space.
  QList<ImmutableInstallOption> computeInstallOptions(const QList<MapUpdateEx>& updates,
                                                      const std::shared_ptr<XMLDevice>& device) const;
  // The user's answer: the keys of the courses given up. Handled on a background thread.
  void continueWithRejectedCourses(const QList<MapUpdateKey>& rejected);

 protected:
  void onStart() override {}
  void onAllowDeviceAccess() override;
  void onCancel() override {}
  void onUpdateEnded() override {}

 private:
  std::shared_ptr<PrepareGolfCoursesOperation> self();
  void check();
  void deleteRejected(const QList<MapUpdateKey>& rejected);

  const std::shared_ptr<XMLDevice> mDevice;
  const Services mServices;
  QList<MapUpdateEx> mUpdates;
};
