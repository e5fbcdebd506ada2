#pragma once
// The whole state of My Maps for one device: its universal maps as rows, their categories with
// the number of checked maps in each, the storage tabs the device offers, the space projection
// of the user's choices with the storage bar's record and the space banners, and the changes
// the apply button hands on. It holds no widgets; the page binds its observables.

#include "client/IPC/IPCClientListener.h"
#include "client/UI/OptionalMaps/MapItemViewModel.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/Observable.h"
#include "core/device/DeviceRecords.h"

#include <QObject>
#include <functional>
#include <memory>

class BannerBar;
class ServiceClient;

class MapCategoryItem {
 public:
  explicit MapCategoryItem(QString type) : mType(std::move(type)) { setSelectedCount(0); }
  const QString& type() const { return mType; }
  int selectedCount() const { return mSelectedCount; }
  void setSelectedCount(int count);
  // "Topo (2)"
  const QString& displayName() const { return mDisplayName; }

 private:
  QString mType;
  int mSelectedCount = 0;
  QString mDisplayName;
};
using MapCategoryPtr = std::shared_ptr<MapCategoryItem>;
using MapRowPtr = std::shared_ptr<MapItemViewModel>;

struct SuperBarDataInfo {
  QString sizeType;
  qint64 totalDeviceSize = 0;
  qint64 totalFixedSize = 0;
  qint64 totalMapsSize = 0;
  qint64 availableSize = 0;
  qint64 hoverDelta = 0;
  bool operator==(const SuperBarDataInfo&) const = default;
};

class SuperBarViewModel {
 public:
  explicit SuperBarViewModel(SuperBarDataInfo placeholder) : superBarDataInfos({placeholder}) {}
  Observable<QList<SuperBarDataInfo>> superBarDataInfos;
};

class MyMapsViewModel final : public IPCClientListener,
                              public SelectionListenerDelegate,
                              public DeviceSpaceManagerDelegate,
                              public MyMapsNotificationCenterDelegate {
 public:
  // `applyChanges` receives the changes in row order and the device's unit id (the dashboard
  // pushes the apply-changes page with them).
  using ApplyHandler = std::function<void(const QList<UniversalMapUpdate>&, quint32)>;

  // `device` is the active device when the page opens.
  MyMapsViewModel(std::shared_ptr<const ClientDevice> device, ServiceClient& client, BannerBar* banners,
                  ApplyHandler apply);
  // Registers with the client and asks for the device's storage information.
  void start(const std::shared_ptr<MyMapsViewModel>& self);
  // Ends the registration (the page's hide); it ends with the model too.
  void stop();

  QList<MyMapsTabType> tabList{MyMapsTabType::internalStorage};
  Observable<bool> isLoading{true};
  Observable<QList<MapRowPtr>> filteredMaps{{}};
  Observable<QList<MapCategoryPtr>> categories{{}};
  Observable<bool> existsPendingChanges{false};
  Observable<bool> isInsertSDShown{false};
  Observable<MyMapsTabType> selectedTab{MyMapsTabType::internalStorage};
  SuperBarViewModel superBarViewModel;
  bool hasErrors = false;
  std::function<void()> categoryCountUpdated;
  // Leaves the page (the top page of the stack): the device went away and the user gave up on it.
  std::function<void()> leavePage;

  const std::shared_ptr<const ClientDevice>& device() const { return mDevice; }
  const QList<MapRowPtr>& maps() const { return mMaps; }
  const std::optional<DeviceStorageInfo>& storageInfo() const { return mStorageInfo; }
  const MapCategoryPtr& selectedCategory() const { return mSelectedCategory; }
  const VolumeSizes& existingMapSizesDelta() const { return mExistingMapSizesDelta; }
  const VolumeSizes& hoverDelta() const { return mHoverDelta; }

  void tabSelected(MyMapsTabType tab);
  void FilterMapsForSelectedCategory(const MapCategoryPtr& category);
  void applyChanges();
  // Opens the device's help page on the web (how to use a memory card).
  void showDeviceHelp() const;

  // IPCClientListener
  void getDeviceStorageInfoForDeviceComplete(quint32 unitID, const DeviceStorageInfo& info) override;
  void universalMapsAvailable(const std::optional<GetUpdatesResponse>& response, quint32 unitID) override;
  void deviceDisconnected(const ClientDevice& device) override;

  // SelectionListenerDelegate
  void refreshCompositeProjection() override;
  void updateHoverDelta() override;
  // DeviceSpaceManagerDelegate
  bool enoughSpaceAvailableForMap(const UniversalMap& map, const MapProjection& projection) override;

  VolumeSizes project(const MapProjection& current, const MapProjection& alternative) const {
    return mComposite.project(current, alternative);
  }

 private:
  void consumeResponse(const QList<UniversalMap>& maps);
  VolumeSizes getInitialMapSizes() const;
  void updateExistsPendingChanges();
  void publishExistingDelta();
  void publishHoverDelta();
  void rebuildSuperBarDataInfo(qint64 totalDeviceSize, qint64 totalFixedSize, qint64 totalMapsSize, qint64 hoverDelta);
  void postSpaceBanner(const QString& textKey, int displayType, bool dismissible, std::function<void()> action);
  void showErrorNotification();
  void showNotEnoughInternalSpaceBanner();
  VolumeFlags oversize(const VolumeSizes& totals) const;
  quint64 freeSpace(DestinationVolume volume) const;
  std::size_t selectedVolume() const;

  ServiceClient& mClient;
  BannerBar* mBanners;
  ApplyHandler mApply;
  std::shared_ptr<const ClientDevice> mDevice;
  ListenerRegistration mListening;
  QList<MapRowPtr> mMaps;
  MapCategoryPtr mSelectedCategory;
  std::optional<DeviceStorageInfo> mStorageInfo;
  CompositeProjection mComposite;
  VolumeSizes mExistingMapSizesDelta{0, 0};
  VolumeSizes mHoverDelta{0, 0};
  std::optional<VolumeSizes> mExistingSizes;
  // What the model's questions belong to: they close with the model.
  std::unique_ptr<QObject> mAsker = std::make_unique<QObject>();
};
