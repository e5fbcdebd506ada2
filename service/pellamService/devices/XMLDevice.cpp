#include "service/pellamService/devices/XMLDevice.h"

#include "platform/Log.h"
#include "service/pellamService/devices/TransferRates.h"

#include <QDir>

std::shared_ptr<XMLDevice> XMLDevice::initWithDevice(const DodozeDevicePtr& device) {
  if (!device) return nullptr;
  return std::make_shared<XMLDevice>(device);
}

XMLDevice::XMLDevice(DodozeDevicePtr device)
    : mUnitID(device ? device->unitID() : 0),
      mDescription(device ? std::move(device) : std::make_shared<const DodozeDevice>()) {
  mDownloaded.model = mDescription->model();
  mMountPoint = mDescription->mountPoint();
}

void XMLDevice::update(const DodozeDevicePtr& device) {
  if (!device) return;
  if (device->unitID() != mUnitID) {
    DLOG_WARN("Attempting to update device {} with device {}. Ignoring...", mUnitID, device->unitID());
    return;
  }
  std::lock_guard lock(mRecordMutex);
  mDescription = device;
  mDownloaded.model = device->model();
  mMountPoint = device->mountPoint();
}

void XMLDevice::setDetached() {
  std::lock_guard lock(mRecordMutex);
  if (mMountPoint) mMountPoint = mMountPoint->disconnectedRepresentation();
}

void XMLDevice::setMountPoint(const MountPointPtr& mountPoint) {
  std::lock_guard lock(mRecordMutex);
  mMountPoint = mountPoint;
}

DodozeDevicePtr XMLDevice::description() const {
  std::lock_guard lock(mRecordMutex);
  return mDescription;
}

MountPointPtr XMLDevice::mountPoint() const {
  std::lock_guard lock(mRecordMutex);
  return mMountPoint;
}

VolumeIdentity XMLDevice::volumeIdentity() const {
  const MountPointPtr current = mountPoint();
  return current && current->connected() ? current->detectedVolume().identity : VolumeIdentity();
}

template <typename T, typename Get>
T XMLDevice::fromDescription(Get get) const {
  const DodozeDevicePtr d = description();
  return T(get(*d));
}

#define DESCRIPTION_GETTER(Type, name)                                            \
  Type XMLDevice::name() const {                                                  \
    return fromDescription<Type>([](const DodozeDevice& d) { return d.name(); }); \
  }

DESCRIPTION_GETTER(quint16, deviceType)
DESCRIPTION_GETTER(quint16, manufacturerID)
DESCRIPTION_GETTER(qint32, pairingStatus)
DESCRIPTION_GETTER(QString, softwarePartNumber)
DESCRIPTION_GETTER(std::optional<DeviceNetwork>, deviceNetwork)
DESCRIPTION_GETTER(QString, softwareVersion)
DESCRIPTION_GETTER(QString, activeLanguage)
DESCRIPTION_GETTER(QString, activeVoice)
DESCRIPTION_GETTER(qint64, firstFix)
DESCRIPTION_GETTER(bool, supportsLargeMaps)
DESCRIPTION_GETTER(bool, requiresExplicitFileDelete)
DESCRIPTION_GETTER(bool, setupIncomplete)
DESCRIPTION_GETTER(QString, dodozeDeviceXML)
DESCRIPTION_GETTER(bool, supportsTraffic)
DESCRIPTION_GETTER(bool, supportsCellularData)
DESCRIPTION_GETTER(QString, IMEI)
DESCRIPTION_GETTER(std::optional<FitMenuGroup>, settingsMenu)
DESCRIPTION_GETTER(bool, canDeleteTDXMLOnUpdates)
DESCRIPTION_GETTER(qint64, batteryStatus)
DESCRIPTION_GETTER(bool, wifiVerificationSupported)
DESCRIPTION_GETTER(bool, supportsEjectAfterFirmwareTransfer)
DESCRIPTION_GETTER(DataTypesByName, nameToDataTypes)
DESCRIPTION_GETTER(UpdateFilesByPart, partToUpdateFiles)
DESCRIPTION_GETTER(quint32, maxInstallApps)
DESCRIPTION_GETTER(quint64, appsDiskSpace)
DESCRIPTION_GETTER(quint64, mediaAppsCacheSize)
DESCRIPTION_GETTER(quint64, reservedSpace)
DESCRIPTION_GETTER(QString, zantrioVersion)
DESCRIPTION_GETTER(std::optional<ExternalStorageLocation>, sdCardInfo)
#undef DESCRIPTION_GETTER

QByteArray XMLDevice::deviceFIT() const { return description()->deviceFIT().value_or(QByteArray()); }
QList<AOEMVolume> XMLDevice::volumesForAOEM() const {
  return description()->volumesForAOEM().value_or(QList<AOEMVolume>());
}
QStringList XMLDevice::supportedLanguages() const {
  return description()->supportedLanguages().value_or(QStringList());
}
SupportedSettings XMLDevice::supportedSettings() const {
  return description()->supportedSettings().value_or(SupportedSettings());
}
QList<SupportedTool> XMLDevice::supportedTools() const {
  return description()->supportedTools().value_or(QList<SupportedTool>());
}
QMap<QString, QString> XMLDevice::updatesToInstallLocations() const {
  return description()->updatesToInstallLocations().value_or(QMap<QString, QString>());
}

double XMLDevice::effectiveHistoricalTransferRate() const {
  const double fallback = transfer_rates::defaultForMountType(mountType());
  const double stored = historicalTransferRate();
  return stored > fallback ? stored : fallback;
}

double XMLDevice::effectiveHistoricalMediaTransferRate() const {
  const double stored = historicalMediaTransferRate();
  return stored > 0 ? stored : transfer_rates::kDefaultMediaTransferRateKB;
}

QString XMLDevice::debugDescription() const {
  return QStringLiteral("XMLDevice [%1] [%2] [Connected: %3]")
      .arg(mUnitID)
      .arg(model(), isMountPointConnected() ? QStringLiteral("YES") : QStringLiteral("NO"));
}

// ---- Mount type and Wi-Fi.

bool XMLDevice::isAnt() const {
  const qint32 type = mountType();
  return type == kMountTypeDodozeModeANT || type == kMountTypeAntFS;
}

bool XMLDevice::isDodozeMode() const {
  const qint32 type = mountType();
  return type == kMountTypeDodozeModeUSB || type == kMountTypeDodozeModeANT;
}

QString XMLDevice::wifiPath(bool input) const {
  if (isAnt()) return {};
  return dataTypeFilePath(kWifiConfigType, input);
}

QString XMLDevice::dataTypeFilePath(const QString& dataType, bool input) const {
  const DataTypesByName types = nameToDataTypes();
  const auto it = types.constFind(dataType);
  if (it == types.constEnd()) return {};
  const auto entry = input ? it->firstInput() : it->firstOutput();
  if (!entry) return {};
  QString path =
      entry->filePath().isEmpty() ? entry->fileBase() : entry->filePath() + QLatin1Char('/') + entry->fileBase();
  if (!entry->fileExtension().isEmpty()) path += QLatin1Char('.') + entry->fileExtension();
  return path;
}

QString XMLDevice::wifiInPath() const { return wifiPath(true); }
QString XMLDevice::wifiOutPath() const { return wifiPath(false); }

// ---- Other forms.

ClientDevice XMLDevice::clientDevice() const {
  const MountPointPtr mp = mountPoint();
  ClientDevice::Fields fields = ClientDevice::fromDevice(*this, mp ? mp->mountType() : kMountTypeMassStorage,
                                                         mp && mp->connected(), mp ? mp->volumePath() : QString())
                                    .fields();
  fields.historicalTransferRate = effectiveHistoricalTransferRate();
  fields.historicalMediaTransferRate = effectiveHistoricalMediaTransferRate();
  return ClientDevice(std::move(fields));
}

UnitDescription XMLDevice::unitDescription() const { return UnitDescription::fromDevice(*this); }
