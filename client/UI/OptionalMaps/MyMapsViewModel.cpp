#include "client/UI/OptionalMaps/MyMapsViewModel.h"

#include "client/UI/OptionalMaps/MapSpaceWindows.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/MessagePages.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"
#include "platform/UserDefaults.h"

#include <algorithm>

namespace {

constexpr int kSpaceBannerType = 3;

// Code-point order after canonical composition: not locale-aware and case-sensitive.
bool typeBefore(const MapCategoryPtr& a, const MapCategoryPtr& b) {
  const QString x = a->type().normalized(QString::NormalizationForm_C);
  const QString y = b->type().normalized(QString::NormalizationForm_C);
  const QList<uint> cx = x.toUcs4(), cy = y.toUcs4();
  return std::lexicographical_compare(cx.begin(), cx.end(), cy.begin(), cy.end());
}

bool hasExternalFile(const MapInstallOption& option) {
  return std::any_of(option.files().begin(), option.files().end(),
                     [](const Content& c) { return !c.externalFileName().isEmpty(); });
}

}  // namespace

void MapCategoryItem::setSelectedCount(int count) {
  mSelectedCount = count;
  mDisplayName = QStringLiteral("%1 (%2)").arg(mType).arg(count);
}

MyMapsViewModel::MyMapsViewModel(std::shared_ptr<const ClientDevice> device, ServiceClient& client, BannerBar* banners,
                                 ApplyHandler apply)
    : superBarViewModel(SuperBarDataInfo{QStringLiteral("Bytes"), 2000000000, 95000000, 155500000, 1749500000, 0}),
      mClient(client),
      mBanners(banners),
      mApply(std::move(apply)),
      mDevice(std::move(device)),
      mListening(client) {}

void MyMapsViewModel::start(const std::shared_ptr<MyMapsViewModel>& self) {
  if (!mDevice) return;
  mListening.listenAs(self);
  mListening.start();
  if (auto* service = mClient.service()) service->startGetDeviceStorageInfoForDevice(mDevice->unitID());
}

void MyMapsViewModel::stop() { mListening.stop(); }

void MyMapsViewModel::getDeviceStorageInfoForDeviceComplete(quint32 unitID, const DeviceStorageInfo& info) {
  if (!mDevice || unitID != mDevice->unitID()) return;
  mStorageInfo = info;
  if (auto* service = mClient.service()) service->checkUniversalMapsForDevice(mDevice->unitID());
}

void MyMapsViewModel::universalMapsAvailable(const std::optional<GetUpdatesResponse>& response, quint32 unitID) {
  // Another device's maps are not this page's.
  if (!mDevice || unitID != mDevice->unitID()) return;
  if (!response || !response->maps()) {
    isLoading.setValue(false);
    return;
  }
  const QString country = platform::UserDefaults::standard().stringForKey(QStringLiteral("GeolocationCountryCodeKey"));
  QList<UniversalMap> kept;
  for (const UniversalMap& map : *response->maps()) {
    if (!country.isEmpty() && map.restriction().country() == country) continue;
    kept.append(map);
  }
  consumeResponse(kept);
}

void MyMapsViewModel::consumeResponse(const QList<UniversalMap>& universalMaps) {
  QList<MapRowPtr> rows;
  bool someOnCard = false;
  for (const UniversalMap& map : universalMaps) {
    const auto known = std::find_if(categories.value().begin(), categories.value().end(),
                                    [&](const MapCategoryPtr& c) { return c->type() == map.mapType(); });
    if (known == categories.value().end())
      categories.modify(
          [&](QList<MapCategoryPtr>& list) { list.append(std::make_shared<MapCategoryItem>(map.mapType())); });
    someOnCard = someOnCard || std::any_of(map.installOptions().begin(), map.installOptions().end(), hasExternalFile);
    rows.append(std::make_shared<MapItemViewModel>(mDevice, map, this, this, this));
  }
  const qint32 media = mDevice->externalMediaType();
  if (media != 0 && media != 1 && someOnCard)
    tabList = {MyMapsTabType::internalStorage, MyMapsTabType::removableStorage};
  mMaps = rows;
  mExistingSizes = getInitialMapSizes();
  refreshCompositeProjection();
  QList<MapCategoryPtr> sorted = categories.value();
  std::stable_sort(sorted.begin(), sorted.end(), typeBefore);
  categories.setValue(sorted);
  updateExistsPendingChanges();
  isLoading.setValue(false);
}

void MyMapsViewModel::FilterMapsForSelectedCategory(const MapCategoryPtr& category) {
  mSelectedCategory = category;
  if (!category) return;
  QList<MapRowPtr> rows;
  for (const MapRowPtr& row : mMaps)
    if (!row->map().mapType().isEmpty() && row->map().mapType() == category->type()) rows.append(row);
  filteredMaps.setValue(rows);
  if (selectedTab.value() != MyMapsTabType::removableStorage) return;
  rows.removeIf([](const MapRowPtr& row) { return !hasExternalFile(row->installOption.value()); });
  filteredMaps.setValue(rows);
}

void MyMapsViewModel::tabSelected(MyMapsTabType tab) {
  selectedTab.setValue(tab);
  if (tab == MyMapsTabType::removableStorage) {
    if (!mStorageInfo || !mStorageInfo->hasSdCardInserted()) {
      isInsertSDShown.setValue(true);
      return;
    }
  } else if (isInsertSDShown.value()) {
    isInsertSDShown.setValue(false);
  }
  for (const MapRowPtr& row : mMaps) row->setCurrentTab(tab);
  if (mSelectedCategory) FilterMapsForSelectedCategory(mSelectedCategory);
  refreshCompositeProjection();
  for (const MapCategoryPtr& category : categories.value()) {
    const auto count = std::count_if(mMaps.begin(), mMaps.end(), [&](const MapRowPtr& row) {
      return row->isChecked.value() && row->map().mapType() == category->type();
    });
    category->setSelectedCount(int(count));
  }
  if (categoryCountUpdated) categoryCountUpdated();
}

void MyMapsViewModel::updateExistsPendingChanges() {
  if (hasErrors) {
    existsPendingChanges.setValue(false);
    return;
  }
  bool change = false, blocked = false;
  for (const MapRowPtr& row : mMaps) {
    if (row->mapAction() == MapAction::None) continue;
    change = true;
    blocked = blocked || row->isDisabled.value();
  }
  existsPendingChanges.setValue(change && !blocked);
}

void MyMapsViewModel::applyChanges() {
  QList<UniversalMapUpdate> updates;
  for (const MapRowPtr& row : mMaps)
    if (auto update = row->GetMapUpdateRequest()) updates.append(*update);
  if (mApply && mDevice) mApply(updates, mDevice->unitID());
}

quint64 MyMapsViewModel::freeSpace(DestinationVolume volume) const {
  if (!mStorageInfo) return 0;
  return volume == DestinationVolume::Internal ? mStorageInfo->internalFreeSpace() : mStorageInfo->sdFreeSpace();
}

std::size_t MyMapsViewModel::selectedVolume() const {
  return selectedTab.value() == MyMapsTabType::internalStorage ? 0 : 1;
}

VolumeFlags MyMapsViewModel::oversize(const VolumeSizes& totals) const {
  return {exceedsFreeSpace(totals[0], freeSpace(DestinationVolume::Internal)),
          exceedsFreeSpace(totals[1], freeSpace(DestinationVolume::Removable))};
}

void MyMapsViewModel::refreshCompositeProjection() {
  mComposite.clear();
  for (const MapRowPtr& row : mMaps) mComposite.add(row->projection());
  mExistingMapSizesDelta = mComposite.totals();
  publishExistingDelta();
  updateHoverDelta();
  for (const MapRowPtr& row : mMaps)
    row->setWillSelectionCauseOversize(oversize(project(row->projection(), row->altProjection())));
  for (const MapRowPtr& row : mMaps) {
    if (!row->isUpdate.value() || !row->altUpdateProjection()) continue;
    row->setWillUpdateCauseOversize(oversize(project(row->projection(), *row->altUpdateProjection())));
  }
  bool doesNotFit = false;
  for (const DestinationVolume volume : UniversalMapProjection::volumes())
    doesNotFit = doesNotFit || exceedsFreeSpace(mExistingMapSizesDelta[std::size_t(volume)], freeSpace(volume));
  const bool internalOverflow = selectedTab.value() == MyMapsTabType::removableStorage &&
                                std::any_of(mMaps.begin(), mMaps.end(), [](const MapRowPtr& row) {
                                  return row->willSelectionCauseOversize()[0] || row->willUpdateCauseOversize()[0];
                                });
  if (doesNotFit) {
    showErrorNotification();
  } else if (internalOverflow) {
    showNotEnoughInternalSpaceBanner();
  } else {
    if (mBanners) mBanners->dismissGlobalNotificationOfType(kSpaceBannerType);
    hasErrors = false;
  }
  if (mSelectedCategory) {
    const auto count = std::count_if(filteredMaps.value().begin(), filteredMaps.value().end(),
                                     [](const MapRowPtr& row) { return row->isChecked.value(); });
    mSelectedCategory->setSelectedCount(int(count));
  }
  if (categoryCountUpdated) categoryCountUpdated();
  updateExistsPendingChanges();
}

void MyMapsViewModel::updateHoverDelta() {
  VolumeSizes hover{0, 0};
  const auto hovered =
      std::find_if(mMaps.begin(), mMaps.end(), [](const MapRowPtr& row) { return row->hoverProjection().has_value(); });
  if (hovered != mMaps.end()) {
    const VolumeSizes p = project((*hovered)->projection(), *(*hovered)->hoverProjection());
    for (std::size_t v = 0; v < p.size(); ++v) hover[v] = p[v] - mExistingMapSizesDelta[v];
  }
  mHoverDelta = hover;
  publishHoverDelta();
}

void MyMapsViewModel::publishExistingDelta() {
  if (!mStorageInfo || !mExistingSizes) return;
  const bool internal = selectedVolume() == 0;
  const qint64 total = qint64(internal ? mStorageInfo->internalTotalSpace() : mStorageInfo->sdTotalSpace());
  const qint64 free = qint64(internal ? mStorageInfo->internalFreeSpace() : mStorageInfo->sdFreeSpace());
  const qint64 existing = (*mExistingSizes)[selectedVolume()];
  const qint64 delta = mExistingMapSizesDelta[selectedVolume()];
  rebuildSuperBarDataInfo(total, (total - free) - existing, existing + delta, 0);
}

void MyMapsViewModel::publishHoverDelta() {
  const QList<SuperBarDataInfo>& records = superBarViewModel.superBarDataInfos.value();
  if (records.isEmpty()) return;
  const SuperBarDataInfo first = records.first();
  rebuildSuperBarDataInfo(first.totalDeviceSize, first.totalFixedSize, first.totalMapsSize,
                          mHoverDelta[selectedVolume()]);
}

void MyMapsViewModel::rebuildSuperBarDataInfo(qint64 totalDeviceSize, qint64 totalFixedSize, qint64 totalMapsSize,
                                              qint64 hoverDelta) {
  const SuperBarDataInfo record{QStringLiteral("Bytes"),
                                totalDeviceSize,
                                totalFixedSize,
                                totalMapsSize,
                                totalDeviceSize - totalFixedSize - totalMapsSize,
                                hoverDelta};
  superBarViewModel.superBarDataInfos.setValue({});
  superBarViewModel.superBarDataInfos.modify([&](QList<SuperBarDataInfo>& list) { list.append(record); });
}

VolumeSizes MyMapsViewModel::getInitialMapSizes() const {
  VolumeSizes sizes{0, 0};
  QSet<FileKey> keys;
  for (const MapRowPtr& row : mMaps)
    for (auto it = row->projection().begin(); it != row->projection().end(); ++it) keys.insert(it.key());
  auto* service = mClient.service();
  if (!service) return sizes;
  for (const DestinationVolume volume : UniversalMapProjection::volumes())
    for (const FileKey& key : keys)
      if (service->getFileExists(key.path, mDevice->unitID(), quint64(volume)))
        sizes[std::size_t(volume)] += service->getSizeOfFile(key.path, mDevice->unitID(), quint64(volume));
  return sizes;
}

// Every volume that the choice grows must have room for it.
bool MyMapsViewModel::enoughSpaceAvailableForMap(const UniversalMap& map, const MapProjection& projection) {
  const auto row = std::find_if(mMaps.begin(), mMaps.end(), [&](const MapRowPtr& r) { return &r->map() == &map; });
  if (row == mMaps.end()) return false;
  const VolumeSizes p = project((*row)->projection(), projection);
  for (const DestinationVolume volume : UniversalMapProjection::volumes()) {
    const qint64 total = p[std::size_t(volume)];
    if (total > 0 && quint64(total) >= freeSpace(volume)) return false;
  }
  return true;
}

void MyMapsViewModel::postSpaceBanner(const QString& textKey, int displayType, bool dismissible,
                                      std::function<void()> action) {
  if (mBanners)
    mBanners->postNotification(PageNotification::notificationWithDisplayText(
        localizedString(textKey), kSpaceBannerType, displayType, localizedString(QStringLiteral("LearnMore")),
        std::move(action), dismissible));
  hasErrors = true;
}

// The choices do not fit a volume (error style); its action tells how to make room.
void MyMapsViewModel::showErrorNotification() {
  postSpaceBanner(QStringLiteral("NotEnoughSpaceAvailable"), 0, true,
                  [] { DialogRunner::shared().open(new ManageMapSpaceWindowController, nullptr); });
}

// On the card tab, some choice would overflow the internal storage (warning style); its action
// says why a map on the card needs room on the device too.
void MyMapsViewModel::showNotEnoughInternalSpaceBanner() {
  postSpaceBanner(QStringLiteral("UniversalMapSdStorageBanner"), 3, false, [] {
    auto* message =
        new SingleOptionMessageViewController(localizedString(QStringLiteral("DeviceStorageSpaceRequiredTitle")),
                                              localizedString(QStringLiteral("DeviceStorageSpaceRequiredBody")),
                                              localizedString(QStringLiteral("CloseButtonText")));
    DialogRunner::shared().open(new ModalWindowController(message, false), nullptr);
  });
}

void MyMapsViewModel::deviceDisconnected(const ClientDevice& device) {
  if (!mDevice || device.unitID() != mDevice->unitID()) return;
  ConnectDeviceWindowController::showModalForDevice(device.unitID(), mClient, mAsker.get(), [this](int answer) {
    if (answer != ConnectDeviceWindowController::kConnected && leavePage) leavePage();
  });
}

void MyMapsViewModel::showDeviceHelp() const {
  if (mDevice) web_links::openWebLink(QUrl(mDevice->faqUrl()));
}
