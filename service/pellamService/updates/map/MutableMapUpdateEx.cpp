#include "service/pellamService/updates/map/MutableMapUpdateEx.h"

void MutableMapUpdateEx::setIsReinstall(bool reinstall) {
  if (reinstall) {
    mMapInstallTypes |= kMapInstallTypeReinstall;
  } else {
    mMapInstallTypes &= ~kMapInstallTypeReinstall;
  }
}

MutableMapUpdateEx MutableMapUpdateEx::fromMapUpdate(const MapUpdateEx& source) {
  MutableMapUpdateEx copy;
  copy.setBackgroundDownloadHost(source.backgroundDownloadHost());
  copy.setComputerUpdate(source.computerUpdate());
  copy.setContents(source.contents());
  copy.setDisplayName(source.displayName());
  copy.setDisplayDescription(source.displayDescription());
  copy.setDisplayVersion(source.displayVersion());
  copy.setEulaUrl(source.eulaUrl());
  copy.setFailoverDownloadHosts(source.failoverDownloadHosts());
  copy.setFilesToRemove(source.filesToRemove());
  copy.setForegroundDownloadHost(source.foregroundDownloadHost());
  copy.setIsAutoStartAllowed(source.isAutoStartAllowed());
  copy.setIsReinstall(source.isReinstall());
  copy.setUpdateKey(source.updateKey());
  // After the reinstall flag, so the install types end equal to the source's.
  copy.setMapInstallTypes(source.mapInstallTypes());
  copy.setMapUpdateType(source.mapUpdateType());
  copy.setPartNumber(source.partNumber());
  copy.setPartNumbersToRemove(source.partNumbersToRemove());
  copy.setProductKey(source.productKey());
  copy.setTotalContentSize(source.totalContentSize());
  copy.setTotalFilesToRemoveSize(source.totalFilesToRemoveSize());
  return copy;
}

MutableMapUpdateEx MapUpdateEx::mutableCopy() const { return MutableMapUpdateEx::fromMapUpdate(*this); }
