#include "service/pellamService/sdcards/SdCardCallsAdapter.h"

#include "service/pellamService/sdcards/DodozeSdCardHelper.h"

QList<DodozeUpdatableSdCard> SdCardCallsAdapter::getUpdatableSdCards() {
  QList<DodozeUpdatableSdCard> out;
  for (const UpdatableSdCardPtr& card : mManager->getAllConnectedUpdatableSdCards()) out.append(card->card());
  return out;
}

std::optional<DodozeUpdatableSdCard> SdCardCallsAdapter::getUpdatableSdCardWithParentId(quint32 parentUnitID) {
  const UpdatableSdCardPtr card = mManager->getUpdatableSdCardWithParentId(parentUnitID);
  if (!card) return std::nullopt;
  return card->card();
}

std::optional<DodozeUpdatableSdCard> SdCardCallsAdapter::getUpdatableSdCardWithUniqueCardId(
    const QString& uniqueCardId) {
  const UpdatableSdCardPtr card = mManager->getUpdatableCardById(uniqueCardId);
  if (!card) return std::nullopt;
  return card->card();
}

bool SdCardCallsAdapter::setUpdatableSdCardCustomer(const QString& uniqueCardId, const QString& guid,
                                                    const QString& email) {
  return mManager->setCustomer(uniqueCardId, guid, email);
}

bool SdCardCallsAdapter::registerUpdatableSdCard(const QString& uniqueCardId, const QString& customerGuid) {
  DodozeSdCardHelper::sharedInstance().requestRegisterUpdatableSdCard(uniqueCardId, customerGuid, mProxy);
  return true;
}

bool SdCardCallsAdapter::checkUpdatesForDodozeSdCard(const QString& uniqueCardId, const QString& customerGuid) {
  const UpdatableSdCardPtr card = mManager->getUpdatableCardById(uniqueCardId);
  if (!card) return false;
  DodozeSdCardHelper::sharedInstance().requestUpdatesWithUpdatableSdCard(
      card->card(), customerGuid.isEmpty() ? std::nullopt : std::optional<QString>(customerGuid), mProxy);
  return true;
}

bool SdCardCallsAdapter::checkReinstallForDodozeSdCard(const QString& uniqueCardId) {
  const UpdatableSdCardPtr card = mManager->getUpdatableCardById(uniqueCardId);
  if (!card) return false;
  DodozeSdCardHelper::sharedInstance().requestReinstallWithUpdatableSdCard(card->card(), mProxy);
  return true;
}

quint64 SdCardCallsAdapter::getUpdatableSdCardCapacity(const QString& uniqueCardId) {
  return mManager->getSdCardCapacity(uniqueCardId);
}

quint64 SdCardCallsAdapter::getUpdatableSdCardFreeSpace(const QString& uniqueCardId) {
  return mManager->getSdCardFreeSpace(uniqueCardId);
}

bool SdCardCallsAdapter::fileExists(const QString& fileName, const QString& onUpdatableSdCard) {
  return mManager->getFileExists(fileName, onUpdatableSdCard);
}

qint64 SdCardCallsAdapter::fileSizeOfFile(const QString& fileName, const QString& onUpdatableSdCard) {
  return qint64(mManager->getFileSize(fileName, onUpdatableSdCard));
}
