#pragma once
// The model of one My Maps row: the user's pending choice for one universal map (install,
// update, uninstall or move it, on either storage), the check-box state that choice shows on
// the current tab, and the space projections of the choice and of the choices a click would
// make. It holds no widgets.

#include "client/UI/OptionalMaps/UniversalMapProjection.h"
#include "client/UI/Util/Observable.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class ClientDevice;

enum class MyMapsTabType : quint8 { internalStorage = 0, removableStorage = 1 };

// The map's installed state as the current tab sees it.
enum class MapState : quint8 {
  NotInstalled = 0,
  InstalledInternal = 1,
  InstalledRemovable = 2,
  UpdateAvailableInternal = 3,
  UpdateAvailableRemovable = 4,
};

class SelectionListenerDelegate {
 public:
  virtual ~SelectionListenerDelegate() = default;
  virtual void refreshCompositeProjection() = 0;
  virtual void updateHoverDelta() = 0;
};

class DeviceSpaceManagerDelegate {
 public:
  virtual ~DeviceSpaceManagerDelegate() = default;
  virtual bool enoughSpaceAvailableForMap(const UniversalMap& map, const MapProjection& projection) = 0;
};

class MyMapsNotificationCenterDelegate {
 public:
  virtual ~MyMapsNotificationCenterDelegate() = default;
};

// Per volume (indexed by its value): whether a choice would overflow it.
using VolumeFlags = std::array<bool, 2>;

class MapItemViewModel {
 public:
  // The delegates are not owned; they outlive the row. A map without a preferred install
  // option takes its first option.
  MapItemViewModel(std::shared_ptr<const ClientDevice> device, UniversalMap map,
                   SelectionListenerDelegate* selectionListener, DeviceSpaceManagerDelegate* deviceSpaceManager,
                   MyMapsNotificationCenterDelegate* notificationCenter);
  MapItemViewModel(const MapItemViewModel&) = delete;
  MapItemViewModel& operator=(const MapItemViewModel&) = delete;

  const UniversalMap& map() const { return mMap; }
  const ClientDevice& device() const { return *mDevice; }
  SelectionListenerDelegate* selectionListener() const { return mSelectionListener; }
  DeviceSpaceManagerDelegate* deviceSpaceManager() const { return mDeviceSpaceManager; }
  MyMapsNotificationCenterDelegate* notificationCenter() const { return mNotificationCenter; }

  Observable<MapInstallOption> installOption;
  Observable<bool> isDisabled{false};
  Observable<bool> isChecked{false};
  Observable<bool> isUpdateChecked{false};
  Observable<bool> isUpdateCheckBoxDisabled{false};
  Observable<bool> isUpdate{false};

  bool canChangeRegion() const { return mCanChangeRegion; }
  // The text key of why the row is disabled; empty while it has none.
  const QString& toolTip() const { return mToolTip; }
  const std::optional<MyMapsTabType>& originalStorageLocation() const { return mOriginalStorageLocation; }
  const MapInstallOption& defaultInstallOption() const { return mDefaultInstallOption; }
  MapAction mapAction() const { return mMapAction; }

  MyMapsTabType currentTab() const { return mCurrentTab; }
  // Refreshes the observables and the projections (without telling the listener).
  void setCurrentTab(MyMapsTabType tab);
  const VolumeFlags& willSelectionCauseOversize() const { return mWillSelectionCauseOversize; }
  const VolumeFlags& willUpdateCauseOversize() const { return mWillUpdateCauseOversize; }
  void setWillSelectionCauseOversize(const VolumeFlags& flags);
  void setWillUpdateCauseOversize(const VolumeFlags& flags);

  const MapProjection& projection() const { return mProjection; }
  const MapProjection& altProjection() const { return mAltProjection; }
  const std::optional<MapProjection>& altUpdateProjection() const { return mAltUpdateProjection; }
  const std::optional<MapProjection>& hoverProjection() const { return mHoverProjection; }

  MapState mapState() const;
  bool isCheckedForTab(MyMapsTabType tab) const;
  MapAction getCheckMapAction() const;
  MapAction getCheckUpdateMapAction() const;

  // The main or the update check box was clicked (the new state follows from the model).
  void selectionChanged();
  void updateCheckSelectionChanged();
  // The region window's choice and the action it worked out.
  void regionChanged(const MapInstallOption& option, MapAction action);
  void primaryHoverChanged(bool hovered);
  void updateHoverChanged(bool hovered);
  // Asks whether to move the map to the current tab's storage: `decided` gets true to move, while
  // `asker` lives (the model itself when null).
  void moveToOtherTabModal(QObject* asker, std::function<void(bool)> decided) const;
  void refreshObservables();
  void updateProjections(bool notify);
  // Nothing while the choice is None.
  std::optional<UniversalMapUpdate> GetMapUpdateRequest() const;

 private:
  MapProjection projectionOf(MapAction action) const;

  std::shared_ptr<const ClientDevice> mDevice;
  UniversalMap mMap;
  SelectionListenerDelegate* mSelectionListener;
  DeviceSpaceManagerDelegate* mDeviceSpaceManager;
  MyMapsNotificationCenterDelegate* mNotificationCenter;
  bool mCanChangeRegion = false;
  QString mToolTip;
  bool mIsPrimaryHovered = false;
  bool mIsUpdateHovered = false;
  std::optional<MyMapsTabType> mOriginalStorageLocation;
  MapInstallOption mDefaultInstallOption;
  MyMapsTabType mCurrentTab = MyMapsTabType::internalStorage;
  MapAction mMapAction = MapAction::None;
  MapProjection mProjection;
  MapProjection mAltProjection;
  std::optional<MapProjection> mAltUpdateProjection;
  std::optional<MapProjection> mHoverProjection;
  VolumeFlags mWillSelectionCauseOversize{false, false};
  VolumeFlags mWillUpdateCauseOversize{false, false};
  // What the model's questions belong to: they close with the model.
  std::unique_ptr<QObject> mAsker = std::make_unique<QObject>();
};

// The storage location of an update record for an action: 2 for the removable storage's
// actions, 1 for every other.
qint32 storageLocationForAction(MapAction action);
bool isUninstallAction(MapAction action);
