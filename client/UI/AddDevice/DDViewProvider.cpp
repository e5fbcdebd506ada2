#include "client/UI/AddDevice/DDViewProvider.h"

#include "client/UI/Util/MakerRegistry.h"
#include "client/UI/Util/ServiceClient.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>

DetectedItemId itemIdOf(const DetectedItem& item) {
  if (const auto* device = std::get_if<ClientDeviceInfo>(&item)) return device->unitID();
  return itemIdOf(std::get<UnsupportedDevice>(item));
}

// ---- The base

DDViewProvider::DDViewProvider(const DDViewProviderContext& context, const QList<DetectedItemId>& itemIdBlacklist)
    : mContext(context),
      mIpcClient(context.ipcClient ? context.ipcClient : &ServiceClient::shared()),
      mItemIdBlacklist(itemIdBlacklist.begin(), itemIdBlacklist.end()),
      mListening(*mIpcClient) {}

DDViewProvider::~DDViewProvider() = default;

void DDViewProvider::startListening(const std::shared_ptr<IPCClientListener>& self) {
  mListening.listenAs(self);
  mListening.start();
  mSelf = self;
}

void DDViewProvider::blacklistItemId(DetectedItemId itemId) {
  QMutexLocker locker(&mLock);
  mItemIdBlacklist.insert(itemId);
}

void DDViewProvider::resetUnmanagedItems() {
  QMutexLocker locker(&mLock);
  mUnmanagedItems.clear();
}

void DDViewProvider::forgetItem(DetectedItemId itemId) {
  QMutexLocker locker(&mLock);
  mUnmanagedItems.remove(itemId);
}

QSet<DetectedItemId> DDViewProvider::itemIdBlacklist() const {
  QMutexLocker locker(&mLock);
  return mItemIdBlacklist;
}

bool DDViewProvider::isBlacklisted(DetectedItemId itemId) const {
  QMutexLocker locker(&mLock);
  return mItemIdBlacklist.contains(itemId);
}

void DDViewProvider::offerItem(const DetectedItem& item) {
  QMutexLocker locker(&mLock);
  if (shouldIgnoreItem(item)) return;
  const DetectedItemId id = itemIdOf(item);
  if (mUnmanagedItems.contains(id)) return;
  if (DetectedItemViewController* row = createViewController(item)) handOver(id, row);
}

bool DDViewProvider::isUnmanaged(DetectedItemId itemId) const {
  QMutexLocker locker(&mLock);
  return mUnmanagedItems.contains(itemId);
}

void DDViewProvider::handOver(DetectedItemId itemId, DetectedItemViewController* row) {
  QMutexLocker locker(&mLock);
  mUnmanagedItems.insert(itemId);
  if (mContext.delegate) mContext.delegate->connectedDevicesChanged(row, std::nullopt);
  else delete row;
}

void DDViewProvider::withdrawItem(const DetectedItem& item) {
  QMutexLocker locker(&mLock);
  if (shouldIgnoreItem(item)) return;
  const DetectedItemId id = itemIdOf(item);
  mUnmanagedItems.remove(id);
  if (mContext.delegate) mContext.delegate->connectedDevicesChanged(nullptr, id);
}

void DDViewProvider::newDeviceConnected(const ClientDeviceInfo& device) { offerItem(device); }
void DDViewProvider::newDeviceUpdated(const ClientDeviceInfo& device, qint32) { newDeviceConnected(device); }
void DDViewProvider::newDeviceDisconnected(const ClientDeviceInfo& device) { withdrawItem(device); }
void DDViewProvider::unsupportedDeviceConnected(const UnsupportedDevice& device) { offerItem(device); }
void DDViewProvider::unsupportedDeviceDisconnected(const UnsupportedDevice& device) { withdrawItem(device); }

// ---- The container

ViewProviderContainer::ViewProviderContainer(QList<std::shared_ptr<DDViewProvider>> viewProviders) {
  for (auto& provider : viewProviders) addViewProvider(std::move(provider));
}

ViewProviderContainer::ViewProviderContainer(std::shared_ptr<DDViewProvider> viewProvider) {
  addViewProvider(std::move(viewProvider));
}

void ViewProviderContainer::addViewProvider(std::shared_ptr<DDViewProvider> viewProvider) {
  if (viewProvider) mViewProviders.append(std::move(viewProvider));
}

void ViewProviderContainer::blacklistItemId(DetectedItemId itemId) {
  for (const auto& provider : mViewProviders) provider->blacklistItemId(itemId);
}

void ViewProviderContainer::resetUnmanagedItems() {
  for (const auto& provider : mViewProviders) provider->resetUnmanagedItems();
}

void ViewProviderContainer::forgetItem(DetectedItemId itemId) {
  for (const auto& provider : mViewProviders) provider->forgetItem(itemId);
}

void ViewProviderContainer::searchStarted() {
  for (const auto& provider : mViewProviders) provider->searchStarted();
}

std::optional<QSet<DetectedItemId>> ViewProviderContainer::getItemBlacklist() const {
  if (mViewProviders.isEmpty()) return std::nullopt;
  return mViewProviders.first()->itemIdBlacklist();
}

// ---- The registry

namespace view_provider_registry {
namespace {

struct Entry {
  int order = 0;
  QString name;
  Maker maker;
};

struct Registry {
  QMutex mutex;
  QList<Entry> entries;  // by order, then by registration
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void registerProvider(int order, const QString& name, Maker maker) {
  Registry& r = registry();
  QMutexLocker locker(&r.mutex);
  if (std::any_of(r.entries.cbegin(), r.entries.cend(), [&](const Entry& e) { return e.name == name; })) {
    locker.unlock();
    maker_registry::refuse("device search provider", name);
    return;
  }
  const auto at =
      std::upper_bound(r.entries.begin(), r.entries.end(), order, [](int o, const Entry& e) { return o < e.order; });
  r.entries.insert(at, Entry{order, name, std::move(maker)});
}

void unregisterProvider(const QString& name) {
  Registry& r = registry();
  QMutexLocker locker(&r.mutex);
  r.entries.removeIf([&](const Entry& e) { return e.name == name; });
}

QStringList registeredNames() {
  Registry& r = registry();
  QMutexLocker locker(&r.mutex);
  QStringList names;
  for (const Entry& e : r.entries) names << e.name;
  return names;
}

QList<std::shared_ptr<DDViewProvider>> makeProviders(const DDViewProviderContext& context,
                                                     const DeviceSearchKind& kind) {
  QList<Maker> makers;
  {
    Registry& r = registry();
    QMutexLocker locker(&r.mutex);
    for (const Entry& e : r.entries) makers << e.maker;
  }
  QList<std::shared_ptr<DDViewProvider>> providers;
  for (const Maker& maker : makers)
    if (auto provider = maker(context, kind)) providers << std::move(provider);
  return providers;
}

}  // namespace view_provider_registry
