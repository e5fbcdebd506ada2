#pragma once
// What the user interface knows of one watch app shown for a device: the app as the device has
// it (none for a store app not on the device), the store's item shown in the row (one made from
// the device's record when the store does not list the app), the row, and the installed,
// sideloaded and installing flags. The watch-app page keeps one per row and hands them to the
// storage view and the rearrange window. The object members are read and replaced under the
// model's lock.

#include "core/Zantrio/ZantrioRecords.h"

#include <QPointer>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

class StoreItemViewController;

class ClientAppModel {
 public:
  // The app on the device: a plain ZantrioApp came with the device, a StoreApp from the store
  // or a file.
  using DeviceApp = std::variant<ZantrioApp, StoreApp>;

  explicit ClientAppModel(DeviceApp deviceApp);
  explicit ClientAppModel(AppItem appItem);

  const QString& appId() const { return mAppId; }

  std::optional<DeviceApp> zantrioApp() const;
  void setZantrioApp(std::optional<DeviceApp> app);
  std::optional<AppItem> appItem() const;
  void setAppItem(std::optional<AppItem> item);
  StoreItemViewController* viewController() const;
  void setViewController(StoreItemViewController* row);

  bool isInstalled() const { return mIsInstalled; }
  void setIsInstalled(bool installed) { mIsInstalled = installed; }
  bool isSideloaded() const { return mIsSideloaded; }
  void setIsSideloaded(bool sideloaded) { mIsSideloaded = sideloaded; }
  bool isInstalling() const { return mIsInstalling; }
  void setIsInstalling(bool installing) { mIsInstalling = installing; }
  // A built-in app: the device's record is a plain ZantrioApp.
  bool isPreloaded() const;
  // The size the app's row shows: what an app on the device takes there (its record's size, when
  // the device gives one), else the store's size of the app.
  quint64 shownSize() const;

  // The fields every device record has, whichever kind it is.
  static const ZantrioApp& common(const DeviceApp& app);
  static bool isPreloaded(const DeviceApp& app) { return std::holds_alternative<ZantrioApp>(app); }
  // The record as it crosses the connection (a ZantrioApp or a StoreApp in a QVariant).
  static QVariant variant(const DeviceApp& app);
  static void setFavorite(DeviceApp& app, bool favorite);

 private:
  const QString mAppId;
  mutable std::mutex mLock;  // guards the three object members
  std::optional<DeviceApp> mZantrioApp;
  std::optional<AppItem> mAppItem;
  QPointer<StoreItemViewController> mViewController;
  bool mIsInstalled = false;
  bool mIsSideloaded = false;
  bool mIsInstalling = false;
};

using ClientAppModelPtr = std::shared_ptr<ClientAppModel>;
