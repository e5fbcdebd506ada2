#pragma once
// What installing a map content removes from a device, and the device's free space counted as if
// those files were gone: the pieces of the map updates that the golf preparation of software
// updates works with.

#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/updates/firmware/FirmwareNeighbours.h"
#include "service/pellamService/updates/map/MapUpdateEx.h"

#include <QList>
#include <QSet>
#include <QString>

// One file on a device: its path from the storage root and its storage (1 internal storage, any
// other value the SD card). Two are equal when their storages are and their paths match without
// regard to case.
class DeviceFile {
 public:
  static constexpr qint32 kInternal = 1;
  static constexpr qint32 kSdCard = 2;
  DeviceFile(QString path, qint32 location) : mPath(std::move(path)), mLocation(location) {}
  const QString& path() const { return mPath; }
  qint32 location() const { return mLocation; }
  bool isInternal() const { return mLocation == kInternal; }
  friend bool operator==(const DeviceFile& a, const DeviceFile& b) {
    return a.mLocation == b.mLocation && a.mPath.compare(b.mPath, Qt::CaseInsensitive) == 0;
  }

 private:
  QString mPath;
  qint32 mLocation;
};

// The files a map update's content removes from the device: the device's updatable files of the
// part number the content replaces (else its own part number) and of the update's part numbers
// to remove, and the update's files to remove in the device's map folder. Each once.
QList<DeviceFile> removalsForMapContent(const MapUpdateEx& update, const MapContentEx& content,
                                        const XMLDevice& device);

// The device's free space as it would be with some files removed.
class FreeSpaceLedger {
 public:
  // Starts from the free internal space and, when the device has an SD card, its free space.
  FreeSpaceLedger(const XMLDevice& device, DeviceAgentPtr agent);
  // Counts a file once, when it exists, as freed on its storage.
  void incrementAllForDeviceFile(const DeviceFile& file);
  quint64 internalFree() const { return mInternalFree; }
  quint64 sdFree() const { return mSdFree; }

 private:
  const DeviceAgentPtr mAgent;
  quint64 mInternalFree = 0;
  quint64 mSdFree = 0;
  QList<DeviceFile> mCounted;
};
