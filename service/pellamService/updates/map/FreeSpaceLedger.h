#pragma once
// A device's free space as it will be once some planned files are removed, for one planning pass
// of one device (the golf-course preparation, the firmware install planning): it starts from the
// measured free space and adds the size of each existing file to remove, once per file. Its owner
// makes and drops it; it is not for use from two threads at once.

#include "DeviceFoundation/MediaItems.h"
#include "service/pellamService/updates/map/DeviceFile.h"

#include <QSet>
#include <memory>

class XMLDevice;

class FreeSpaceLedger {
 public:
  // Measures the free internal space (errors read as 0) and, when the SD card is there, its free
  // space; for an automotive-OEM unit the portable-media space is the internal space measured now.
  explicit FreeSpaceLedger(std::shared_ptr<const XMLDevice> device, DeviceAgentSource io = {});

  // Adds the size of a file to remove to the free space of its storage: nothing for none, for a
  // file counted already or for one that does not exist (it may be counted once it does). A size
  // that cannot be read adds nothing, and the file may be counted by a later call.
  void incrementAllForDeviceFile(const std::optional<DeviceFile>& file);
  // The internal space of an automotive-OEM unit: the files to remove plus the free space of the
  // first volume of that type with permission 1; 0 when there is none.
  void setAOEMFreeSpace(const QList<AOEMVolume>& volumes, quint64 filesToRemoveSize, qint32 volumeType);

  const std::shared_ptr<const XMLDevice>& device() const { return mDevice; }
  const QSet<DeviceFile>& filesChecked() const { return mFilesChecked; }
  quint64 internalFree() const { return mInternalFree; }
  void setInternalFree(quint64 v) { mInternalFree = v; }
  quint64 sdFree() const { return mSdFree; }
  void setSdFree(quint64 v) { mSdFree = v; }
  quint64 portableMediaFreeSpace() const { return mPortableMediaFreeSpace; }
  void setPortableMediaFreeSpace(quint64 v) { mPortableMediaFreeSpace = v; }

 private:
  std::shared_ptr<const XMLDevice> mDevice;
  DeviceAgentSource mIO;
  QSet<DeviceFile> mFilesChecked;
  quint64 mInternalFree = 0;
  quint64 mSdFree = 0;
  quint64 mPortableMediaFreeSpace = 0;
};
