#include "DeviceFoundation/UpdateFile.h"

#include "UtilLib/StringAdditions.h"

QString UpdateFile::fullPath() const {
  if (mFileName.isEmpty()) return {};
  if (mFilePath.isEmpty()) return mFileName;
  return stringByAppendingPath(mFilePath, mFileName);
}

QString UpdateFile::description() const {
  return QStringLiteral("UpdateFile: %1, %2.%3, %4/%5")
      .arg(mPartNumber)
      .arg(mVersionMajor)
      .arg(mVersionMinor)
      .arg(mFilePath, mFileName);
}

void DodozeModeMemoryRegion::applyStateCode(int code) {
  switch (code) {
    case kStateErased: isErased = true; break;
    case kStateRemovable: isRemovable = true; break;
    case kStateRemoved: isRemoved = true; break;
    case kStateUserUpdateable: isUserUpdateable = true; break;
    case kStateInProgress: isInProgress = true; break;
    default: break;
  }
}

UpdateFilesByPart DodozeModeInventory::updateFiles() const {
  UpdateFilesByPart files;
  for (const DodozeModeMemoryRegion& region : memoryRegions) {
    UpdateFile file;
    file.setPartNumber(region.currentPartNumber);
    file.setFileDescription(region.regionDescription);
    file.setVersionMajor(region.versionMajor);
    file.setVersionMinor(region.versionMinor);
    files[region.currentPartNumber].append(file);
  }
  return files;
}
