#pragma once
// The selected device, shop account or updatable map SD card (ActiveItem), and the device or
// account an add flow is setting up (PendingItem), shared by every page. Each change is
// announced on the default notification centre with a one-entry map as the notification's
// object (the key is always there; a cleared value is a null pointer). A value counts as changed
// unless it is the very object already held, so a fresh copy of the same device is announced.
//
// ActiveItem keeps its device and account fresh: a newer copy the service sends for the same
// unit or customer replaces them.

#include "client/UI/Util/ListenerRegistration.h"
#include "core/account/Account.h"
#include "core/device/ClientDevice.h"

#include <QObject>
#include <QVariantMap>
#include <memory>

class ServiceClient;
class DodozeUpdatableSdCard;
class IPCClientListener;

using ClientDevicePtr = std::shared_ptr<const ClientDevice>;
using AccountPtr = std::shared_ptr<const Account>;
using UpdatableSdCardPtr = std::shared_ptr<const DodozeUpdatableSdCard>;

// The device a page opens for: the one of that unit when not 0 (asked of the service), else the
// active device; null when there is neither.
ClientDevicePtr pageDevice(quint32 unit);

inline constexpr char kActiveDeviceSwitchedNotification[] = "ActiveDeviceSwitchedNotification";
inline constexpr char kActiveAccountSwitchedNotification[] = "ActiveAccountSwitchedNotification";
inline constexpr char kActiveUpdatableSdCardSwitchedNotification[] = "ActiveUpdatableSdCardSwitchedNotification";
inline constexpr char kPendingDeviceSwitchedNotification[] = "PendingDeviceSwitchedNotification";
inline constexpr char kPendingAccountSwitchedNotification[] = "PendingAccountSwitchedNotification";
inline constexpr char kActiveDeviceKey[] = "activeDevice";
inline constexpr char kActiveAccountKey[] = "activeAccount";
inline constexpr char kActiveUpdatableSdCardKey[] = "activeAccountUpdatableSdCard";
inline constexpr char kPendingDeviceKey[] = "pendingDevice";
inline constexpr char kPendingAccountKey[] = "pendingAccount";

class ActiveItem {
 public:
  // Made at first use with the shared service client, with which it registers.
  static ActiveItem& sharedInstance();
  ~ActiveItem();
  ActiveItem(const ActiveItem&) = delete;
  ActiveItem& operator=(const ActiveItem&) = delete;

  ClientDevicePtr device() const { return mDevice; }
  AccountPtr account() const { return mAccount; }
  UpdatableSdCardPtr updatableSdCard() const { return mUpdatableSdCard; }
  void setDevice(ClientDevicePtr device);
  void setAccount(AccountPtr account);
  void setUpdatableSdCard(UpdatableSdCardPtr card);
  // Device, then account, to none; the SD card stays.
  void reset();

  // The service's callbacks it follows.
  void deviceConnected(const ClientDevice& device);
  void deviceUpdated(const ClientDevice& device);
  void addAccountComplete(const std::optional<AddAccountResponse>& response);

 private:
  explicit ActiveItem(ServiceClient& client);

  ServiceClient& mClient;
  ClientDevicePtr mDevice;
  AccountPtr mAccount;
  UpdatableSdCardPtr mUpdatableSdCard;
  ListenerRegistration mListening;
};

class PendingItem {
 public:
  static PendingItem& sharedInstance();
  PendingItem(const PendingItem&) = delete;
  PendingItem& operator=(const PendingItem&) = delete;

  ClientDevicePtr device() const { return mDevice; }
  AccountPtr account() const { return mAccount; }
  void setDevice(ClientDevicePtr device);
  void setAccount(AccountPtr account);
  void reset();

 private:
  PendingItem() = default;

  ClientDevicePtr mDevice;
  AccountPtr mAccount;
};
