#include "DeviceLib/DeviceIO/DodozeMode/DodozeModeDeviceReader.h"

#include "DeviceLib/DeviceDataTypes/TDXmlGenerator.h"
#include "platform/Log.h"

bool DodozeModeDeviceReader::populate(std::shared_ptr<DodozeModeIoLink> link, const Identity& identity, Error* error) {
  mIoLink = std::move(link);
  Error failure;
  if (!mIoLink->populateDeviceInfo(&failure)) {
    DLOG_ERROR("Error populating device info for device {}: {}", identity.unitId, failure.localizedDescription());
    failure.assignTo(error);
    return false;
  }
  unitID = identity.unitId;
  manufacturerID = identity.manufacturerId;
  deviceType = identity.deviceType;
  model = identity.model.value_or(mIoLink->displayName());
  softwarePartNumber = mIoLink->softwarePartNumber();
  softwareVersion = mIoLink->softwareVersion();
  dataTypes = mIoLink->dataTypes();
  updateFiles = mIoLink->updateFiles();
  mInventory = mIoLink->dodozeModeInventory().value_or(DodozeModeInventory());
  descriptionXml = TDXmlGenerator::generateXmlFromDeviceReader(*this, &mInventory);
  return true;
}
