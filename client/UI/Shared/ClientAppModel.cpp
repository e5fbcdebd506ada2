#include "client/UI/Shared/ClientAppModel.h"

#include "client/UI/Shared/StoreItemViewController.h"

ClientAppModel::ClientAppModel(DeviceApp deviceApp)
    : mAppId(common(deviceApp).appId()), mZantrioApp(std::move(deviceApp)) {}

ClientAppModel::ClientAppModel(AppItem appItem) : mAppId(appItem.appId()), mAppItem(std::move(appItem)) {}

std::optional<ClientAppModel::DeviceApp> ClientAppModel::zantrioApp() const {
  const std::lock_guard lock(mLock);
  return mZantrioApp;
}

void ClientAppModel::setZantrioApp(std::optional<DeviceApp> app) {
  const std::lock_guard lock(mLock);
  mZantrioApp = std::move(app);
}

std::optional<AppItem> ClientAppModel::appItem() const {
  const std::lock_guard lock(mLock);
  return mAppItem;
}

void ClientAppModel::setAppItem(std::optional<AppItem> item) {
  const std::lock_guard lock(mLock);
  mAppItem = std::move(item);
}

StoreItemViewController* ClientAppModel::viewController() const {
  const std::lock_guard lock(mLock);
  return mViewController.data();
}

void ClientAppModel::setViewController(StoreItemViewController* row) {
  const std::lock_guard lock(mLock);
  mViewController = row;
}

bool ClientAppModel::isPreloaded() const {
  const std::lock_guard lock(mLock);
  return mZantrioApp && isPreloaded(*mZantrioApp);
}

quint64 ClientAppModel::shownSize() const {
  const std::lock_guard lock(mLock);
  const auto* onDevice = mZantrioApp ? std::get_if<StoreApp>(&*mZantrioApp) : nullptr;
  if (mIsInstalled && onDevice && onDevice->size() > 0) return onDevice->size();
  return mAppItem ? mAppItem->appSizeInBytes() : 0;
}

const ZantrioApp& ClientAppModel::common(const DeviceApp& app) {
  if (const auto* store = std::get_if<StoreApp>(&app)) return *store;
  return std::get<ZantrioApp>(app);
}

QVariant ClientAppModel::variant(const DeviceApp& app) {
  if (const auto* store = std::get_if<StoreApp>(&app)) return QVariant::fromValue(*store);
  return QVariant::fromValue(std::get<ZantrioApp>(app));
}

void ClientAppModel::setFavorite(DeviceApp& app, bool favorite) {
  std::visit([favorite](auto& a) { a.setIsFavorite(favorite); }, app);
}
