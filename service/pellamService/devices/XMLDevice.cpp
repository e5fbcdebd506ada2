#include "service/pellamService/devices/XMLDevice.h"

#include "platform/Log.h"
#include "service/pellamService/updates/ProgressMetrics.h"

#include <QDir>

namespace {

const QRegularExpression& mapDataTypePattern() {
  static const QRegularExpression pattern(QStringLiteral("^PreProgrammedMaps[0-9]?$"));
  return pattern;
}

bool hasNonZeroVersion(const UpdateFile& file) { return file.versionMajor() != 0 && file.versionMinor() != 0; }

std::mutex gConfigMutex;
QString gTopoPartNumber;

}  // namespace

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
QVariantMap XMLDevice::updatesToInstallLocations() const {
  QVariantMap out;
  const auto locations = description()->updatesToInstallLocations();
  if (locations) {
    for (auto it = locations->cbegin(); it != locations->cend(); ++it) out.insert(it.key(), it.value());
  }
  return out;
}

// ---- Rates.

double XMLDevice::historicalTransferRate() const {
  std::lock_guard lock(mRecordMutex);
  return mUser.historicalTransferRate;
}

double XMLDevice::historicalMediaTransferRate() const {
  std::lock_guard lock(mRecordMutex);
  return mUser.historicalMediaTransferRate;
}

void XMLDevice::setHistoricalTransferRate(double rate) {
  std::lock_guard lock(mRecordMutex);
  mUser.historicalTransferRate = rate;
}

void XMLDevice::setHistoricalMediaTransferRate(double rate) {
  std::lock_guard lock(mRecordMutex);
  mUser.historicalMediaTransferRate = rate;
}

double XMLDevice::effectiveHistoricalTransferRate() const {
  const double fallback = ProgressMetrics::defaultTransferRateKBForMountType(mountType());
  const double stored = historicalTransferRate();
  return stored > fallback ? stored : fallback;
}

double XMLDevice::effectiveHistoricalMediaTransferRate() const {
  const double stored = historicalMediaTransferRate();
  return stored > 0 ? stored : ProgressMetrics::defaultMediaTransferRateKB();
}

// ---- User settings, history and check state.

#define USER_ACCESSORS(Type, getter, setter, field) \
  Type XMLDevice::getter() const {                  \
    std::lock_guard lock(mRecordMutex);             \
    return mUser.field;                             \
  }                                                 \
  void XMLDevice::setter(Type value) {              \
    std::lock_guard lock(mRecordMutex);             \
    mUser.field = value;                            \
  }
#define USER_OBJECT_ACCESSORS(Type, getter, setter, field) \
  Type XMLDevice::getter() const {                         \
    std::lock_guard lock(mRecordMutex);                    \
    return mUser.field;                                    \
  }                                                        \
  void XMLDevice::setter(const Type& value) {              \
    std::lock_guard lock(mRecordMutex);                    \
    mUser.field = value;                                   \
  }

USER_ACCESSORS(bool, autoBackupEnabled, setAutoBackupEnabled, autoBackupEnabled)
USER_ACCESSORS(std::optional<bool>, deleteFitnessFilesAfterTransfer, setDeleteFitnessFilesAfterTransfer,
               deleteFitnessFilesAfterTransfer)
USER_ACCESSORS(double, lastKinexaSyncDate, setLastKinexaSyncDate, lastKinexaSyncDate)
USER_ACCESSORS(bool, hasIgnoredWifiNoKinexaAccountPrompt, setHasIgnoredWifiNoKinexaAccountPrompt,
               hasIgnoredWifiNoKinexaAccountPrompt)
USER_ACCESSORS(bool, hasIgnoredOAuthNoKinexaAccountPrompt, setHasIgnoredOAuthNoKinexaAccountPrompt,
               hasIgnoredOAuthNoKinexaAccountPrompt)
USER_ACCESSORS(bool, hasSeenActivityTrackerError, setHasSeenActivityTrackerError, hasSeenActivityTrackerError)
USER_ACCESSORS(bool, hasSeenLowBatteryAlert, setHasSeenLowBatteryAlert, hasSeenLowBatteryAlert)
USER_ACCESSORS(bool, needsAntAuthentication, setNeedsAntAuthentication, needsAntAuthentication)
USER_ACCESSORS(bool, allowMapAutocheck, setAllowMapAutocheck, allowMapAutocheck)
USER_ACCESSORS(double, mapCheckInterval, setMapCheckInterval, mapCheckInterval)
USER_OBJECT_ACCESSORS(QString, name, setName, name)
USER_OBJECT_ACCESSORS(QString, registrationEmail, setRegistrationEmail, registrationEmail)
USER_OBJECT_ACCESSORS(QString, pendingWlcOrderId, setPendingWlcOrderId, pendingWlcOrderId)
USER_OBJECT_ACCESSORS(QDateTime, lastMapUpdateCheck, setLastMapUpdateCheck, lastMapUpdateCheck)
USER_OBJECT_ACCESSORS(QDateTime, lastFirmwareUpdateCheck, setLastFirmwareUpdateCheck, lastFirmwareUpdateCheck)
USER_OBJECT_ACCESSORS(QDateTime, dontCheckBeforeDate, setDontCheckBeforeDate, dontCheckBeforeDate)
#undef USER_ACCESSORS
#undef USER_OBJECT_ACCESSORS

XMLDevice::UserFields XMLDevice::userFields() const {
  std::lock_guard lock(mRecordMutex);
  return mUser;
}

QString XMLDevice::debugDescription() const {
  return QStringLiteral("XMLDevice [%1] [%2] [Connected: %3]")
      .arg(mUnitID)
      .arg(model(), isMountPointConnected() ? QStringLiteral("YES") : QStringLiteral("NO"));
}

// ---- Ephemeris and files.

std::optional<DataTypeContainer> XMLDevice::ephemerisDataType() const {
  for (const DataTypeContainer& container : nameToDataTypes()) {
    if (container.name().startsWith(QLatin1String("Ephemeris"))) return container;
  }
  return std::nullopt;
}

QList<UpdateFile> XMLDevice::promFiles() const {
  QList<QRegularExpression> patterns;
  for (const DataTypeContainer& container : nameToDataTypes()) {
    if (!mapDataTypePattern().match(container.name()).hasMatch()) continue;
    for (const DeviceDataType& entry : container.files()) {
      if (entry.fileBase().isEmpty() || entry.fileExtension().isEmpty()) continue;
      QRegularExpression pattern(entry.fileBase() + QStringLiteral("[0-9]?.") + entry.fileExtension());
      if (pattern.isValid()) patterns.append(pattern);
    }
  }
  QList<UpdateFile> out;
  if (patterns.isEmpty()) return out;
  const UpdateFilesByPart byPart = partToUpdateFiles();
  for (const QList<UpdateFile>& files : byPart) {
    for (const UpdateFile& file : files) {
      if (file.fileName().isEmpty()) continue;
      for (const QRegularExpression& pattern : std::as_const(patterns)) {
        if (pattern.match(file.fileName()).hasMatch()) {
          out.append(file);
          break;
        }
      }
    }
  }
  return out;
}

bool XMLDevice::supportsAnyDataTypes(const QStringList& names) const {
  const DataTypesByName types = nameToDataTypes();
  for (const QString& name : names) {
    if (types.contains(name)) return true;
  }
  return false;
}

QList<DeviceDataType> XMLDevice::getPromDataTypes() const {
  QList<DeviceDataType> out;
  for (const DataTypeContainer& container : nameToDataTypes()) {
    if (mapDataTypePattern().match(container.name()).hasMatch()) out += container.files();
  }
  return out;
}

std::optional<DeviceDataType> XMLDevice::getDataTypeWithName(const QString& name) const {
  for (const DataTypeContainer& container : nameToDataTypes()) {
    if (container.name().compare(name, Qt::CaseInsensitive) != 0) continue;
    for (const DeviceDataType& entry : container.files()) {
      if (entry.isInput()) return entry;
    }
  }
  return std::nullopt;
}

QString XMLDevice::standardize(const QString& path) {
  QString out = path;
  out.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return out.toLower();
}

QString XMLDevice::getPathFromContent(const MapContentItem& content) const {
  const UpdateFilesByPart byPart = partToUpdateFiles();
  const QList<UpdateFile> files = byPart.value(content.partNumberToReplace);
  if (!content.partNumberToReplace.isNull() && !files.isEmpty()) {
    QList<UpdateFile> versioned;
    for (const UpdateFile& file : files) {
      if (hasNonZeroVersion(file)) versioned.append(file);
    }
    if (versioned.size() >= 2) DLOG_WARN("More than one replacement map found. Defaulting to first.");
    const UpdateFile chosen = versioned.isEmpty() ? files.first() : versioned.first();
    const QString path = chosen.fullPath();
    if (!path.isEmpty()) {
      DLOG_INFO("Prom path [{}] determined using part number to replace.", path);
      return standardize(path);
    }
    DLOG_WARN("Unable to determine prom from replacement part number. The update file was missing information.");
  }
  if (content.contentType == kPromDataTypeName) return getPromPathFromContent(content);
  const auto container = nameToDataTypes().value(content.contentType);
  const auto input = container.firstInput();
  if (!input || input->filePath().isEmpty()) return {};
  return input->filePath();
}

QString XMLDevice::getPromPathFromContent(const MapContentItem&) const {
  const QList<UpdateFile> proms = promFiles();
  if (proms.size() == 1 && !proms.first().fullPath().isEmpty()) {
    DLOG_INFO("Prom path [{}] determined using single qmapprom.", proms.first().fullPath());
    return standardize(proms.first().fullPath());
  }
  if (proms.isEmpty()) {
    const QList<DeviceDataType> types = getPromDataTypes();
    if (!types.isEmpty() && !types.first().fileBase().isEmpty() && !types.first().fileExtension().isEmpty()) {
      const DeviceDataType& entry = types.first();
      QString path = entry.fileBase() + QLatin1Char('.') + entry.fileExtension();
      if (!entry.filePath().isEmpty()) path = entry.filePath() + QLatin1Char('/') + path;
      DLOG_WARN("No prom file found. Using map data type to determine prom path [{}]", path);
      return standardize(path);
    }
  }
  if (proms.size() == 2) {
    const QString topo = pavlin500TopoMapPartNumber();
    int topoIndex = -1;
    for (int i = 0; i < 2 && !topo.isEmpty(); ++i) {
      if (proms[i].partNumber().compare(topo, Qt::CaseInsensitive) == 0) {
        topoIndex = i;
        break;
      }
    }
    if (topoIndex >= 0) {
      const QString path = proms[1 - topoIndex].fullPath();
      if (!path.isEmpty()) {
        DLOG_INFO("Topo and regular prom detected. Prom path [{}] determined using regular prom.", path);
        return standardize(path);
      }
    }
    if (proms[0].fileName().compare(proms[1].fileName(), Qt::CaseInsensitive) == 0) {
      for (const UpdateFile& file : proms) {
        if (!hasNonZeroVersion(file)) continue;
        if (file.fullPath().isEmpty()) break;
        DLOG_INFO("Prom path [{}] determined using update file with non-zero version", file.fullPath());
        return standardize(file.fullPath());
      }
    }
  }
  return {};
}

QString XMLDevice::pavlin500TopoMapPartNumber() {
  std::lock_guard lock(gConfigMutex);
  return gTopoPartNumber;
}

void XMLDevice::setPavlin500TopoMapPartNumber(const QString& partNumber) {
  std::lock_guard lock(gConfigMutex);
  gTopoPartNumber = partNumber;
}

// ---- Watch apps, mount type and Wi-Fi.

std::optional<DeviceDataType> XMLDevice::zantrioConfig(qint32 direction) const {
  const DataTypesByName types = nameToDataTypes();
  const auto it = types.constFind(kZantrioAppsConfigurationDataType);
  if (it == types.constEnd()) return std::nullopt;
  for (const DeviceDataType& entry : it->files()) {
    if (entry.transferDirection() == direction) return entry;
  }
  return std::nullopt;
}

std::optional<DeviceDataType> XMLDevice::getZantrioConfigInPath() const {
  return zantrioConfig(kTransferDirectionInput);
}
std::optional<DeviceDataType> XMLDevice::getZantrioConfigOutPath() const {
  return zantrioConfig(kTransferDirectionOutput);
}

bool XMLDevice::supportsZantrioApps() const {
  return supportsAnyDataTypes(
      {kZantrioWatchFacesType, kZantrioDataFieldsType, kZantrioWatchAppsType, kZantrioWidgetsType, kZantrioMusicType});
}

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
  const DataTypesByName types = nameToDataTypes();
  const auto it = types.constFind(kWifiConfigType);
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
