#pragma once
// The view providers of the device search: each listens to the service's device callbacks,
// decides with one predicate whether a reported item is its kind, and hands the search page a
// ready row for each new item of its kind and the item id of each item that went away.
//
// A provider kind is a subclass that overrides shouldIgnoreItem() and createViewController()
// (and, when it must start work as a search starts, searchStarted()); it registers a maker with
// the registry below, which the search page asks for its providers in the registry's order:
//
//   view_provider_registry::registerProvider(kMarineProviderOrder, "DDMarineViewProvider",
//       [](const DDViewProviderContext& c, const DeviceSearchKind& kind) -> std::shared_ptr<DDViewProvider> {
//         return DDViewProvider::make<DDMarineViewProvider>(c);   // or null when `kind` wants none
//       });
//
// Item ids: a device summary's unit id, an unsupported device's id (DetectedItemId).

#include "client/IPC/IPCClientListener.h"
#include "client/UI/AddDevice/DetectedItemViewController.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/device/DeviceRecords.h"

#include <QList>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class BannerBar;
class NavigationController;
class ServiceClient;
class WebInstallAgent;

// The search page as its providers see it.
class DDViewProviderDelegate {
 public:
  virtual ~DDViewProviderDelegate() = default;
  // Either a new row or the id of an item that went away.
  virtual void connectedDevicesChanged(DetectedItemViewController* view,
                                       std::optional<DetectedItemId> removedItemId) = 0;
  // A row started (true) or finished (false) adding its item; callable from any thread.
  virtual void progressChanged(bool /*adding*/) {}
};

// What a provider is made with and hands on to its rows.
struct DDViewProviderContext {
  DDViewProviderDelegate* delegate = nullptr;  // the page; outlives the provider
  ServiceClient* ipcClient = nullptr;          // null: the shared client
  NavigationController* navController = nullptr;
  BannerBar* notificationVC = nullptr;
  WebInstallAgent* webInstallAgent = nullptr;  // null outside a web-install flow
};

// One reported item: a device summary or an unsupported device.
using DetectedItem = std::variant<ClientDeviceInfo, UnsupportedDevice>;
DetectedItemId itemIdOf(const DetectedItem& item);
inline DetectedItemId itemIdOf(const UnsupportedDevice& device) { return device.deviceID(); }

class DDViewProvider : public IPCClientListener {
 public:
  // Makes a provider and registers it as a listener of its client (it unregisters when it goes).
  template <class Provider, class... Arguments>
  static std::shared_ptr<Provider> make(Arguments&&... arguments) {
    auto provider = std::make_shared<Provider>(std::forward<Arguments>(arguments)...);
    provider->startListening(provider);
    return provider;
  }

  DDViewProvider(const DDViewProviderContext& context, const QList<DetectedItemId>& itemIdBlacklist = {});
  ~DDViewProvider() override;
  DDViewProvider(const DDViewProvider&) = delete;
  DDViewProvider& operator=(const DDViewProvider&) = delete;

  void blacklistItemId(DetectedItemId itemId);
  virtual void resetUnmanagedItems();
  // Forgets that the item was offered, so its next report offers it again: for a row the
  // delegate could not take.
  void forgetItem(DetectedItemId itemId);
  QSet<DetectedItemId> itemIdBlacklist() const;
  // The page starts (or starts again) to search.
  virtual void searchStarted() {}

  ServiceClient& ipcClient() const { return *mIpcClient; }
  NavigationController* navController() const { return mContext.navController; }
  BannerBar* notificationVC() const { return mContext.notificationVC; }
  WebInstallAgent* webInstallAgent() const { return mContext.webInstallAgent; }
  DDViewProviderDelegate* delegate() const { return mContext.delegate; }

  // IPCClientListener: the items of the reports.
  void newDeviceConnected(const ClientDeviceInfo& device) override;
  void newDeviceUpdated(const ClientDeviceInfo& device, qint32 reason) override;
  void newDeviceDisconnected(const ClientDeviceInfo& device) override;
  void unsupportedDeviceConnected(const UnsupportedDevice& device) override;
  void unsupportedDeviceDisconnected(const UnsupportedDevice& device) override;

 protected:
  // True when the item is not this provider's kind; called under the provider's lock.
  virtual bool shouldIgnoreItem(const DetectedItem& item) = 0;
  // The row for an item of this kind (null for an item of another class); under the lock.
  virtual DetectedItemViewController* createViewController(const DetectedItem& item) = 0;
  bool isBlacklisted(DetectedItemId itemId) const;
  QRecursiveMutex& lock() const { return mLock; }

  // Offers a new item's row to the page unless the item has a row already; under the lock.
  void offerItem(const DetectedItem& item);
  // For providers that make rows after work of their own: whether the item's row was handed to
  // the page, and handing a row over (recorded as handed; deleted without a page).
  bool isUnmanaged(DetectedItemId itemId) const;
  // The provider itself, for work that ends after a wait (empty once the provider went).
  std::weak_ptr<IPCClientListener> weakSelf() const { return mSelf; }
  void handOver(DetectedItemId itemId, DetectedItemViewController* row);
  void withdrawItem(const DetectedItem& item);

 private:
  void startListening(const std::shared_ptr<IPCClientListener>& self);

  DDViewProviderContext mContext;
  ServiceClient* mIpcClient;
  mutable QRecursiveMutex mLock;
  QSet<DetectedItemId> mItemIdBlacklist;
  QSet<DetectedItemId> mUnmanagedItems;
  ListenerRegistration mListening;
  std::weak_ptr<IPCClientListener> mSelf;
};

// The page's providers, in order; blacklisting and resetting go to each of them, so they all
// keep the same blacklist.
class ViewProviderContainer {
 public:
  explicit ViewProviderContainer(QList<std::shared_ptr<DDViewProvider>> viewProviders = {});
  explicit ViewProviderContainer(std::shared_ptr<DDViewProvider> viewProvider);

  // A null provider is ignored.
  void addViewProvider(std::shared_ptr<DDViewProvider> viewProvider);
  void blacklistItemId(DetectedItemId itemId);
  void resetUnmanagedItems();
  // Every provider forgets it offered the item (see DDViewProvider::forgetItem).
  void forgetItem(DetectedItemId itemId);
  void searchStarted();
  // The first provider's blacklist; none without providers.
  std::optional<QSet<DetectedItemId>> getItemBlacklist() const;
  const QList<std::shared_ptr<DDViewProvider>>& viewProviders() const { return mViewProviders; }

 private:
  QList<std::shared_ptr<DDViewProvider>> mViewProviders;
};

// What the search page searches for.
struct DeviceSearchKind {
  bool displayOnlyMarineDevices = false;
  bool findAntDevices = false;
};

namespace view_provider_registry {

// The places of the providers on a search page, in the order they are made.
inline constexpr int kMarineProviderOrder = 10;
inline constexpr int kChartCardProviderOrder = 20;
inline constexpr int kUnsupportedProviderOrder = 30;
inline constexpr int kAutomotiveOemProviderOrder = 40;
inline constexpr int kAntProviderOrder = 50;
inline constexpr int kStandardProviderOrder = 60;

// A maker answers null when the page's kind of search wants none of its providers.
using Maker = std::function<std::shared_ptr<DDViewProvider>(const DDViewProviderContext&, const DeviceSearchKind&)>;
// A name has one maker: a second one for it is refused (MakerRegistry.h).
void registerProvider(int order, const QString& name, Maker maker);
// Takes the name's maker away (a name registered by a test alone).
void unregisterProvider(const QString& name);
// Registers a maker of `Provider` for every kind of search; true, so that a static made from it
// registers once.
template <typename Provider>
bool registerInEverySearch(int order, const QString& name) {
  registerProvider(order, name,
                   [](const DDViewProviderContext& c, const DeviceSearchKind&) -> std::shared_ptr<DDViewProvider> {
                     return DDViewProvider::make<Provider>(c);
                   });
  return true;
}
QStringList registeredNames();
// One provider of each registered kind that wants to take part, in order.
QList<std::shared_ptr<DDViewProvider>> makeProviders(const DDViewProviderContext& context,
                                                     const DeviceSearchKind& kind);

}  // namespace view_provider_registry
