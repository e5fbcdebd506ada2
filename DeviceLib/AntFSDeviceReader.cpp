#include "DeviceLib/AntFSDeviceReader.h"

#include "DeviceLib/DeviceDataTypes/DeviceFitParser.h"
#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"
#include "DeviceLib/DeviceDataTypes/TDXmlGenerator.h"
#include "DeviceLib/DeviceIO/AntFSDeviceAgent.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "platform/Log.h"

namespace {
const QString kWifiConfigType = QStringLiteral("WiFiConfiguration");

DeviceDataType wifiFile(const QString& base, qint32 direction) {
  DeviceDataType file;
  file.setFilePath(QString());
  file.setSpecID(QStringLiteral("WIFI"));
  file.setFileBase(base);
  file.setFileExtension(QStringLiteral("BIN"));
  file.setTransferDirection(direction);
  return file;
}
}  // namespace

std::shared_ptr<AntFSDeviceReader> AntFSDeviceReader::create(const std::shared_ptr<ANTFSMountPoint>& mountPoint,
                                                             AntManager& manager) {
  if (!mountPoint) return nullptr;
  Error ignored;
  const auto fit = manager.deviceFitFile(mountPoint->deviceID(), &ignored);
  if (!fit) {
    DLOG_WARN("Could not get the device fit file from the ant device.");
    return nullptr;
  }
  DeviceFitParser parser;
  if (!parser.parseFromData(*fit, &ignored)) {
    DLOG_WARN("Failed to parse the device fit file.");
    return nullptr;
  }
  auto reader = std::make_shared<AntFSDeviceReader>();
  reader->unitID = mountPoint->deviceID();
  reader->manufacturerID = mountPoint->manufacturerID();
  reader->deviceType = mountPoint->deviceType();
  reader->model = mountPoint->model();
  reader->softwarePartNumber = parser.softwarePartNumber();
  reader->softwareVersion = parser.softwareVersion();
  DataTypesByName types = parser.dataTypes();
  if (parser.isWifiSupported()) {
    DataTypeContainer wifi(kWifiConfigType);
    wifi.setFiles({wifiFile(QStringLiteral("OUT"), 3), wifiFile(QStringLiteral("IN"), 2)});
    types.insert(kWifiConfigType, wifi);
  }
  reader->dataTypes = types;
  reader->updateFiles = parser.updateFiles();
  reader->deviceFit = *fit;
  reader->mHasHRM = parser.hasHrm();
  reader->mRequiresExplicitFileDelete = parser.requiresExplicitFileDelete();
  reader->mSetupIncomplete = parser.setupIncomplete();
  reader->mWifiVerificationSupported = parser.wifiVerificationSupported();
  reader->mBatteryStatus = parser.batteryStatus();
  reader->mSettingsMenu = parser.settingsMenu();
  reader->mSupportedSettings = parser.supportedSettings();
  reader->descriptionXml = TDXmlGenerator::generateXmlFromDeviceReader(*reader, nullptr, reader->mHasHRM);
  return reader;
}

DeviceReaderPtr AntFSDeviceReader::make(const MountPointPtr& mountPoint, Error*) {
  return create(std::dynamic_pointer_cast<ANTFSMountPoint>(mountPoint), *AntManager::sharedInstance());
}

namespace {
// Devices paired over ANT-FS: connecting makes the agent over the shared ANT manager (the link
// itself is opened per operation); the description is read from the device FIT file.
class AntFSKind : public DeviceKind {
 public:
  DeviceAgentPtr connect(const MountPointPtr& mountPoint, Error* error) override {
    return AntFSDeviceAgent::make(mountPoint, error);
  }
  DeviceReaderPtr describe(const MountPointPtr& mountPoint, const std::optional<QByteArray>&, Error* error) override {
    return AntFSDeviceReader::make(mountPoint, error);
  }
};
}  // namespace

void registerAntFSDevices() { DeviceKinds::registerKind(kMountTypeAntFS, std::make_shared<AntFSKind>()); }
