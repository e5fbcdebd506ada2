#include "client/UI/OptionalMaps/MapItemViewModel.h"

#include "client/Util/DialogRunner.h"
#include "core/device/ClientDevice.h"

namespace {

MapInstallOption preferredOrFirst(const UniversalMap& map) {
  if (auto preferred = UniversalMap::getPreferredInstallOption(map)) return *preferred;
  return map.installOptions().isEmpty() ? MapInstallOption() : map.installOptions().first();
}

bool anyVolume(const VolumeFlags& flags) { return flags[0] || flags[1]; }

}  // namespace

qint32 storageLocationForAction(MapAction action) {
  switch (action) {
    case MapAction::InstallRemovable:
    case MapAction::UpdateRemovable:
    case MapAction::UninstallRemovable:
    case MapAction::MoveToRemovable: return kUniversalMapLocationSdCard;
    default: return kUniversalMapLocationInternal;
  }
}

bool isUninstallAction(MapAction action) {
  return action == MapAction::UninstallInternal || action == MapAction::UninstallRemovable;
}

MapItemViewModel::MapItemViewModel(std::shared_ptr<const ClientDevice> device, UniversalMap map,
                                   SelectionListenerDelegate* selectionListener,
                                   DeviceSpaceManagerDelegate* deviceSpaceManager,
                                   MyMapsNotificationCenterDelegate* notificationCenter)
    : installOption(preferredOrFirst(map)),
      mDevice(std::move(device)),
      mMap(std::move(map)),
      mSelectionListener(selectionListener),
      mDeviceSpaceManager(deviceSpaceManager),
      mNotificationCenter(notificationCenter) {
  mMap.setInstallationState(1);
  mDefaultInstallOption = installOption.value();
  if (mMap.installationLocation() == kUniversalMapLocationInternal)
    mOriginalStorageLocation = MyMapsTabType::internalStorage;
  else if (mMap.installationLocation() == kUniversalMapLocationSdCard)
    mOriginalStorageLocation = MyMapsTabType::removableStorage;
  mCanChangeRegion = mMap.installOptions().size() > 1;
  refreshObservables();
  updateProjections(false);
}

void MapItemViewModel::setCurrentTab(MyMapsTabType tab) {
  mCurrentTab = tab;
  refreshObservables();
  updateProjections(false);
}

void MapItemViewModel::setWillSelectionCauseOversize(const VolumeFlags& flags) {
  mWillSelectionCauseOversize = flags;
  refreshObservables();
}

void MapItemViewModel::setWillUpdateCauseOversize(const VolumeFlags& flags) {
  mWillUpdateCauseOversize = flags;
  refreshObservables();
}

MapState MapItemViewModel::mapState() const {
  if (!mOriginalStorageLocation) return MapState::NotInstalled;
  const bool updateOffered =
      !mMap.isReinstall() && installOption.value().isPreferred() && *mOriginalStorageLocation == mCurrentTab;
  if (*mOriginalStorageLocation == MyMapsTabType::internalStorage)
    return updateOffered ? MapState::UpdateAvailableInternal : MapState::InstalledInternal;
  return updateOffered ? MapState::UpdateAvailableRemovable : MapState::InstalledRemovable;
}

bool MapItemViewModel::isCheckedForTab(MyMapsTabType tab) const {
  const MapState state = mapState();
  if (tab == MyMapsTabType::internalStorage) {
    switch (mMapAction) {
      case MapAction::InstallInternal:
      case MapAction::UpdateInternal:
      case MapAction::MoveToInternal: return true;
      case MapAction::None: return state == MapState::InstalledInternal || state == MapState::UpdateAvailableInternal;
      default: return false;
    }
  }
  switch (mMapAction) {
    case MapAction::InstallRemovable:
    case MapAction::UpdateRemovable:
    case MapAction::MoveToRemovable: return true;
    case MapAction::None: return state == MapState::InstalledRemovable || state == MapState::UpdateAvailableRemovable;
    default: return false;
  }
}

MapAction MapItemViewModel::getCheckMapAction() const {
  const MapState state = mapState();
  const bool internal = mCurrentTab == MyMapsTabType::internalStorage;
  if (isChecked.value()) {
    if (state == MapState::NotInstalled) return MapAction::None;
    return internal ? MapAction::UninstallInternal : MapAction::UninstallRemovable;
  }
  switch (state) {
    case MapState::NotInstalled: return internal ? MapAction::InstallInternal : MapAction::InstallRemovable;
    case MapState::InstalledInternal: return internal ? MapAction::None : MapAction::MoveToRemovable;
    case MapState::InstalledRemovable: return internal ? MapAction::MoveToInternal : MapAction::None;
    case MapState::UpdateAvailableInternal:
      if (!internal) return MapAction::MoveToRemovable;
      return isUpdateChecked.value() ? MapAction::UpdateInternal : MapAction::None;
    case MapState::UpdateAvailableRemovable:
      if (internal) return MapAction::MoveToInternal;
      return isUpdateChecked.value() ? MapAction::UpdateRemovable : MapAction::None;
  }
  return MapAction::None;
}

MapAction MapItemViewModel::getCheckUpdateMapAction() const {
  if (isUpdateChecked.value()) return MapAction::None;
  const MapState state = mapState();
  if (mCurrentTab == MyMapsTabType::internalStorage)
    return state == MapState::InstalledInternal || state == MapState::UpdateAvailableInternal
               ? MapAction::UpdateInternal
               : MapAction::None;
  return state == MapState::InstalledRemovable || state == MapState::UpdateAvailableRemovable
             ? MapAction::UpdateRemovable
             : MapAction::None;
}

void MapItemViewModel::refreshObservables() {
  const MapState state = mapState();
  isUpdate.setValue(state == MapState::UpdateAvailableInternal || state == MapState::UpdateAvailableRemovable);
  isChecked.setValue(isCheckedForTab(mCurrentTab));
  isUpdateChecked.setValue(mMapAction == MapAction::UpdateInternal || mMapAction == MapAction::UpdateRemovable);
  const bool oversize = anyVolume(mWillSelectionCauseOversize);
  // A map the device requires is kept where it is; one that is not on the device has nothing to
  // keep and is chosen like any other.
  const bool keptOnDevice = !mMap.canUninstall() && mOriginalStorageLocation.has_value();
  // A checked row is never disabled for lack of space, so it can always be unchecked.
  isDisabled.setValue(keptOnDevice || (oversize && !isChecked.value()));
  isUpdateCheckBoxDisabled.setValue(anyVolume(mWillUpdateCauseOversize));
  if (keptOnDevice) {
    mToolTip = QStringLiteral("MapRequiredForYourDevice");
  } else if (isDisabled.value()) {
    mToolTip = mCurrentTab == MyMapsTabType::removableStorage && mWillSelectionCauseOversize[0]
                   ? QStringLiteral("UniversalMapSdStorageTooltip")
                   : QStringLiteral("NotEnoughSpaceAvailableForMap");
  }
}

MapProjection MapItemViewModel::projectionOf(MapAction action) const {
  return UniversalMapProjection::Create(*mDevice, mMap, installOption.value(), action);
}

void MapItemViewModel::updateProjections(bool notify) {
  mProjection = projectionOf(mMapAction);
  mAltProjection = projectionOf(getCheckMapAction());
  if (isUpdate.value()) mAltUpdateProjection = projectionOf(getCheckUpdateMapAction());
  else mAltUpdateProjection.reset();
  if (mIsUpdateHovered) mHoverProjection = mAltUpdateProjection;
  else if (mIsPrimaryHovered) mHoverProjection = mAltProjection;
  else mHoverProjection.reset();
  if (notify && mSelectionListener) mSelectionListener->refreshCompositeProjection();
}

void MapItemViewModel::selectionChanged() {
  const MyMapsTabType other =
      mCurrentTab == MyMapsTabType::internalStorage ? MyMapsTabType::removableStorage : MyMapsTabType::internalStorage;
  const auto choose = [this] {
    mMapAction = getCheckMapAction();
    refreshObservables();
    updateProjections(true);
    refreshObservables();
  };
  if (!isCheckedForTab(other)) return choose();
  moveToOtherTabModal(nullptr, [this, choose](bool move) {
    if (move) return choose();
    refreshObservables();
  });
}

void MapItemViewModel::updateCheckSelectionChanged() {
  mMapAction = getCheckUpdateMapAction();
  refreshObservables();
  updateProjections(true);
}

void MapItemViewModel::regionChanged(const MapInstallOption& option, MapAction action) {
  installOption.setValue(option);
  mMapAction = action;
  refreshObservables();
  updateProjections(true);
}

void MapItemViewModel::primaryHoverChanged(bool hovered) {
  mIsPrimaryHovered = hovered;
  updateProjections(false);
  if (mSelectionListener) mSelectionListener->updateHoverDelta();
}

void MapItemViewModel::updateHoverChanged(bool hovered) {
  mIsUpdateHovered = hovered;
  updateProjections(false);
  if (mSelectionListener) mSelectionListener->updateHoverDelta();
}

void MapItemViewModel::moveToOtherTabModal(QObject* asker, std::function<void(bool)> decided) const {
  const bool internal = mCurrentTab == MyMapsTabType::internalStorage;
  AlertSpec alert;
  alert.messageKey = internal ? QStringLiteral("MoveToMyDeviceTitle") : QStringLiteral("MoveToRemovableStorageTitle");
  alert.informativeKey = internal ? QStringLiteral("MoveToMyDeviceBody") : QStringLiteral("MoveToRemovableStorageBody");
  alert.buttonKeys = {internal ? QStringLiteral("KeepOnRemovableStorage") : QStringLiteral("KeepOnMyDevice"),
                      QStringLiteral("Move")};
  DialogRunner::shared().ask(alert, asker ? asker : mAsker.get(),
                             [decided = std::move(decided)](int answer) { decided(answer == 1); });
}

std::optional<UniversalMapUpdate> MapItemViewModel::GetMapUpdateRequest() const {
  if (mMapAction == MapAction::None) return std::nullopt;
  return UniversalMapUpdate(mMap, installOption.value(), storageLocationForAction(mMapAction),
                            isUninstallAction(mMapAction));
}
