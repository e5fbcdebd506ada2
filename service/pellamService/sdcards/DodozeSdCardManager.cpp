#include "service/pellamService/sdcards/DodozeSdCardManager.h"

#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "service/pellamService/operations/OperationEnvironment.h"
#include "service/pellamService/sdcards/DodozeSdCardHelper.h"

#include <QFile>
#include <sys/statvfs.h>

namespace {

std::mutex gSharedMutex;
std::shared_ptr<DodozeSdCardManager>& sharedSlot() {
  static std::shared_ptr<DodozeSdCardManager> manager;
  return manager;
}

void onMain(std::function<void()> block) {
  if (platform::isMainThread()) {
    block();
  } else {
    platform::dispatchMain(std::move(block));
  }
}

// The identity of the card at the mount point; nothing without a card file there.
std::optional<DodozeMountedSdCard> identityAt(const MountPointPtr& mountPoint) {
  DodozeSdCardReader reader(mountPoint);
  return DodozeMountedSdCard::initWithReader(reader, mountPoint);
}

}  // namespace

std::shared_ptr<DodozeSdCardManager> DodozeSdCardManager::create(Options options) {
  return std::shared_ptr<DodozeSdCardManager>(new DodozeSdCardManager(std::move(options)));
}

std::shared_ptr<DodozeSdCardManager> DodozeSdCardManager::sharedManager() {
  std::lock_guard lock(gSharedMutex);
  if (!sharedSlot()) sharedSlot() = create();
  return sharedSlot();
}

void DodozeSdCardManager::install(const std::shared_ptr<DodozeSdCardManager>& manager) {
  {
    std::lock_guard lock(gSharedMutex);
    sharedSlot() = manager;
  }
  SdCardManagerHooks::setShared(manager);
  OperationEnvironment::setSdCardManager(manager);
}

// ---- Delegates

void DodozeSdCardManager::addDeviceManagerDelegate(DeviceManagerDelegate* delegate) {
  if (!delegate) return;
  std::lock_guard lock(mDelegateMutex);
  if (!mDelegates.contains(delegate)) mDelegates.append(delegate);
}

void DodozeSdCardManager::removeDeviceManagerDelegate(DeviceManagerDelegate* delegate) {
  // A call under way finishes first (the main thread may be removing a delegate from within one).
  std::lock_guard calls(mCallMutex);
  std::lock_guard lock(mDelegateMutex);
  mDelegates.removeAll(delegate);
}

QList<DeviceManagerDelegate*> DodozeSdCardManager::delegates() const {
  std::lock_guard lock(mDelegateMutex);
  return mDelegates;
}

void DodozeSdCardManager::notifyDelegates(std::function<void(DeviceManagerDelegate&)> call) {
  onMain([me = shared_from_this(), call = std::move(call)] {
    std::lock_guard calls(me->mCallMutex);
    for (DeviceManagerDelegate* delegate : me->delegates()) {
      // One removed by an earlier delegate's call is not called any more.
      bool present = false;
      {
        std::lock_guard lock(me->mDelegateMutex);
        present = me->mDelegates.contains(delegate);
      }
      if (present) call(*delegate);
    }
  });
}

// ---- Arrivals and departures

void DodozeSdCardManager::sdCardConnected(const DodozeMountedSdCard& sdCard) {
  onMain([me = shared_from_this(), sdCard] { me->onDodozeSdCardConnected(sdCard); });
}

void DodozeSdCardManager::sdCardDisconnected(const DodozeMountedSdCard& sdCard) {
  onMain([me = shared_from_this(), sdCard] { me->onDodozeSdCardDisconnected(sdCard); });
}

void DodozeSdCardManager::onDodozeSdCardConnected(const DodozeMountedSdCard& sdCard) {
  if (sdCard.sdCardDictKey().isEmpty()) {
    DLOG_WARN("DodozeSdCardManager: a card without a card key is not recorded");
    return;
  }
  std::weak_ptr<DodozeSdCardManager> weak = shared_from_this();
  DodozeSdCardHelper::sharedInstance().requestUpdatableSdCardDisplayInfo(
      sdCard, [weak](const std::shared_ptr<UpdatableSdCardRecord>& card) {
        if (const auto me = weak.lock()) me->record(card);
      });
}

void DodozeSdCardManager::record(const std::shared_ptr<UpdatableSdCardRecord>& card) {
  if (!mStore.insert(card)) {
    DLOG_WARN("DodozeSdCardManager: the display information names no card id; the card is not recorded");
    return;
  }
  DLOG_INFO("DodozeSdCardManager: card {} connected", card->card().displayName());
  notifyDelegates([card](DeviceManagerDelegate& delegate) { delegate.updatableSdCardConnected(card); });
}

void DodozeSdCardManager::onDodozeSdCardDisconnected(const DodozeMountedSdCard& sdCard) {
  const UpdatableSdCardPtr removed = mStore.removeWithKey(sdCard.sdCardDictKey());
  std::shared_ptr<SdCardRecord> card = std::const_pointer_cast<UpdatableSdCardRecord>(removed);
  notifyDelegates([card](DeviceManagerDelegate& delegate) { delegate.updatableSdCardDisconnected(card); });
}

void DodozeSdCardManager::loadConnectedSdCards(const QList<DodozeMountedSdCard>& sdCards) {
  for (const DodozeMountedSdCard& sdCard : sdCards) sdCardConnected(sdCard);
}

void DodozeSdCardManager::setSdCardParent(quint32 unitId, const QString& volumePath) {
  if (volumePath.isEmpty()) return;
  const auto identity = identityAt(std::make_shared<DodozeSdMountPoint>(QUrl::fromLocalFile(volumePath)));
  if (!identity || identity->sdCardType() != DodozeMountedSdCard::kTypeUpdatableCard) return;
  mStore.setParent(unitId, identity->sdCardDictKey());
}

void DodozeSdCardManager::handleUpdatableSdCard(const std::shared_ptr<MtpMountPoint>& mtpMountPoint, quint32 unitId) {
  if (!mtpMountPoint) return;
  const DeviceAgentPtr agent =
      mOptions.agents ? mOptions.agents(mtpMountPoint) : DeviceIO::sharedInstance().agentFor(mtpMountPoint);
  if (!agent || !agent->fileExistsSD(kUpdatableSdCardBinFile)) return;
  const auto identity = identityAt(mtpMountPoint);
  if (!identity) return;
  if (identity->sdCardType() == DodozeMountedSdCard::kTypeUpdatableCard) {
    mStore.setParent(unitId, identity->sdCardDictKey());
  }
  sdCardConnected(*identity);
}

void DodozeSdCardManager::handleMtpDisconnect(quint32 unitId) {
  const UpdatableSdCardPtr held = mStore.cardWithParentId(unitId);
  if (!held) return;
  const UpdatableSdCardPtr removed = mStore.removeWithKey(held->card().sdCardDictKey());
  if (!removed) return;
  std::shared_ptr<SdCardRecord> card = std::const_pointer_cast<UpdatableSdCardRecord>(removed);
  notifyDelegates([card](DeviceManagerDelegate& delegate) { delegate.updatableSdCardDisconnected(card); });
}

// ---- Storage

DeviceAgentPtr DodozeSdCardManager::agentFor(const UpdatableSdCardRecord& card) const {
  if (!card.mountPoint()) return nullptr;
  return mOptions.agents ? mOptions.agents(card.mountPoint()) : DeviceIO::sharedInstance().agentFor(card.mountPoint());
}

quint64 DodozeSdCardManager::getSdCardCapacity(const QString& uniqueCardId) {
  const UpdatableSdCardPtr card = getUpdatableCardById(uniqueCardId);
  if (!card || !card->mountPoint()) return 0;
  if (card->isInMtpDevice()) {
    const DeviceAgentPtr agent = agentFor(*card);
    Error error;
    const quint64 capacity = agent ? agent->totalCapacityOfStorageLocation(kStorageLocationSD, &error) : 0;
    return error.domain().isEmpty() ? capacity : 0;
  }
  if (card->mountPoint()->mountType() != kMountTypeSDCard) return 0;
  const QString volume = card->mountPoint()->volumePath();
  if (volume.isEmpty()) return 0;
  struct statvfs fs {};
  if (::statvfs(QFile::encodeName(volume).constData(), &fs) != 0) return 0;
  return quint64(fs.f_blocks) * quint64(fs.f_frsize);
}

quint64 DodozeSdCardManager::getSdCardFreeSpace(const QString& uniqueCardId) {
  const UpdatableSdCardPtr card = getUpdatableCardById(uniqueCardId);
  const DeviceAgentPtr agent = card ? agentFor(*card) : nullptr;
  if (!agent) return 0;
  return agent->freeSpaceOfStorageLocation(card->storageLocation(), nullptr);
}

bool DodozeSdCardManager::getFileExists(const QString& fileName, const QString& uniqueCardId) {
  const UpdatableSdCardPtr card = getUpdatableCardById(uniqueCardId);
  const DeviceAgentPtr agent = card ? agentFor(*card) : nullptr;
  return agent && agent->fileExistsAtStorageLocation(card->storageLocation(), fileName);
}

quint64 DodozeSdCardManager::getFileSize(const QString& fileName, const QString& uniqueCardId) {
  const UpdatableSdCardPtr card = getUpdatableCardById(uniqueCardId);
  const DeviceAgentPtr agent = card ? agentFor(*card) : nullptr;
  if (!agent) return 0;
  return agent->fileSizeAtStorageLocation(card->storageLocation(), fileName, nullptr);
}

void DodozeSdCardManager::refreshSdCard(const UpdatableSdCardPtr& card) {
  if (!mStore.insert(card)) DLOG_WARN("DodozeSdCardManager: a refreshed card without a card id is not recorded");
}
