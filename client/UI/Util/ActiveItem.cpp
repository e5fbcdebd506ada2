#include "client/UI/Util/ActiveItem.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Util/ServiceClient.h"
#include "platform/NotificationCenter.h"

namespace {

template <class Ptr>
bool assign(Ptr& slot, Ptr value, const char* notification, const char* key) {
  if (slot.get() == value.get()) return false;
  slot = std::move(value);
  platform::NotificationCenter::defaultCenter().post(
      QString::fromLatin1(notification), QVariantMap{{QString::fromLatin1(key), QVariant::fromValue(slot)}});
  return true;
}

}  // namespace

ActiveItem& ActiveItem::sharedInstance() {
  static ActiveItem* item = new ActiveItem(ServiceClient::shared());
  return *item;
}

ActiveItem::ActiveItem(ServiceClient& client) : mClient(client), mListening(client) {
  auto listener = std::make_shared<FunctionListener>(nullptr);
  listener->onDeviceConnected = [this](const ClientDevice& device) { deviceConnected(device); };
  listener->onDeviceUpdated = [this](const ClientDevice& device, qint32) { deviceUpdated(device); };
  listener->onAddAccountComplete = [this](const std::optional<AddAccountResponse>& response) {
    addAccountComplete(response);
  };
  mListening.listenWith(std::move(listener));
  mListening.start();
}

ActiveItem::~ActiveItem() = default;

void ActiveItem::setDevice(ClientDevicePtr device) {
  assign(mDevice, std::move(device), kActiveDeviceSwitchedNotification, kActiveDeviceKey);
}

void ActiveItem::setAccount(AccountPtr account) {
  assign(mAccount, std::move(account), kActiveAccountSwitchedNotification, kActiveAccountKey);
}

void ActiveItem::setUpdatableSdCard(UpdatableSdCardPtr card) {
  assign(mUpdatableSdCard, std::move(card), kActiveUpdatableSdCardSwitchedNotification, kActiveUpdatableSdCardKey);
}

void ActiveItem::reset() {
  setDevice(nullptr);
  setAccount(nullptr);
}

void ActiveItem::deviceConnected(const ClientDevice& device) { deviceUpdated(device); }

void ActiveItem::deviceUpdated(const ClientDevice& device) {
  const quint32 active = mDevice ? mDevice->unitID() : 0;
  if (device.unitID() == active) setDevice(std::make_shared<const ClientDevice>(device));
}

void ActiveItem::addAccountComplete(const std::optional<AddAccountResponse>& response) {
  if (!response || !mAccount) return;
  if (response->account.customerGuid() == mAccount->customerGuid())
    setAccount(std::make_shared<const Account>(response->account));
}

PendingItem& PendingItem::sharedInstance() {
  static PendingItem* item = new PendingItem();
  return *item;
}

void PendingItem::setDevice(ClientDevicePtr device) {
  assign(mDevice, std::move(device), kPendingDeviceSwitchedNotification, kPendingDeviceKey);
}

void PendingItem::setAccount(AccountPtr account) {
  assign(mAccount, std::move(account), kPendingAccountSwitchedNotification, kPendingAccountKey);
}

void PendingItem::reset() {
  setDevice(nullptr);
  setAccount(nullptr);
}

ClientDevicePtr pageDevice(quint32 unit) {
  if (IPCServiceProtocol* service = ServiceClient::shared().service(); service && unit != 0)
    if (auto found = service->getManagedDeviceWithID(unit)) return std::make_shared<const ClientDevice>(*found);
  return ActiveItem::sharedInstance().device();
}
