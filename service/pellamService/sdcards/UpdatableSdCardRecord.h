#pragma once
// A recorded updatable SD card: the card record the user-interface program gets, with the mount
// point the service reaches the card through (the card's own volume, or the MTP device the card
// sits in). Immutable; a change makes a new record.

#include "DeviceLib/DeviceIO/MountPoint.h"
#include "core/updates/sdcards/SdCardRecords.h"
#include "service/pellamService/devices/OperationNeighbours.h"

#include <memory>

// The card file in the root of every updatable card.
inline const QString kUpdatableSdCardBinFile = QStringLiteral("DodozeDevice.bin");

class UpdatableSdCardRecord : public SdCardRecord {
 public:
  UpdatableSdCardRecord(DodozeUpdatableSdCard card, MountPointPtr mountPoint)
      : mCard(std::move(card)), mMountPoint(std::move(mountPoint)) {}

  const DodozeUpdatableSdCard& card() const { return mCard; }
  const MountPointPtr& mountPoint() const { return mMountPoint; }
  // A card in an MTP device is that device's SD storage (2); any other card is the root of its
  // own volume (1).
  bool isInMtpDevice() const;
  quint64 storageLocation() const;
  // A copy with other values.
  std::shared_ptr<UpdatableSdCardRecord> withCard(DodozeUpdatableSdCard card) const {
    return std::make_shared<UpdatableSdCardRecord>(std::move(card), mMountPoint);
  }

  QString uniqueCardId() const override { return mCard.uniqueCardId(); }
  bool isMountPointConnected() const override { return mMountPoint && mMountPoint->connected(); }

 private:
  const DodozeUpdatableSdCard mCard;
  const MountPointPtr mMountPoint;
};
using UpdatableSdCardPtr = std::shared_ptr<const UpdatableSdCardRecord>;
