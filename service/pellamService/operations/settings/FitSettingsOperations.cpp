#include "service/pellamService/operations/settings/FitSettingsOperations.h"

#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/settings/FitSettingsParser.h"
#include "service/pellamService/operations/settings/SettingsTokens.h"

ReadFitSettingsOperation::ReadFitSettingsOperation(XMLDevicePtr device, DeviceFileServices services,
                                                   bool readUnsupportedSettings)
    : DeviceFileOperation(device, operation_tokens::readFitSettings(device ? device->unitID() : 0), services,
                          Presence::AsCreated),
      mReadUnsupportedSettings(readUnsupportedSettings) {}

QList<FitSetting> ReadFitSettingsOperation::allSettings() const {
  std::lock_guard lock(mSettingsMutex);
  return mAllSettings;
}

std::optional<QList<FitSetting>> ReadFitSettingsOperation::readDataType(const DeviceDataType& location,
                                                                        const QString& dataTypeName,
                                                                        const XMLDevicePtr& device, Error* error) {
  const QString path = fit_settings::settingsFilePath(location);
  const std::optional<QByteArray> bytes = agentOf(device)->readFileInternal(path, error);
  if (!bytes) return std::nullopt;
  FitSettingsParser parser(*bytes, device->supportedSettings().value(dataTypeName), mReadUnsupportedSettings);
  if (!parser.parse(error)) return std::nullopt;
  return parser.settings();
}

void ReadFitSettingsOperation::work(const XMLDevicePtr& created) {
  if (hasBarrier(kBarrierDeviceNotMounted)) {
    DLOG_ERROR("{} - Device not connected", logPrefix());
    operationFailed(
        vastelError(kVastelDeviceNotConnectedError, QStringLiteral("Device must be connected to read settings.")));
    return;
  }
  const XMLDevicePtr device = xmlDevice() ? xmlDevice() : created;
  changePhase(kPhaseDownloading);
  const SupportedSettings supported = device->supportedSettings();
  const DataTypesByName dataTypes = device->nameToDataTypes();
  QList<FitSetting> all;
  qsizetype i = 0;
  for (auto it = supported.cbegin(); it != supported.cend(); ++it) {
    ++i;
    const auto dataType = dataTypes.constFind(it.key());
    const std::optional<DeviceDataType> output = dataType == dataTypes.cend() ? std::nullopt : dataType->firstOutput();
    if (output) {
      Error error;
      std::optional<QList<FitSetting>> settings;
      if (const std::optional<DeviceDataType> input = dataType->firstInput()) {
        settings = readDataType(*input, it.key(), device, &error);
      }
      if (!settings) {
        error = Error();
        settings = readDataType(*output, it.key(), device, &error);
      }
      if (!settings) {
        DLOG_ERROR("{} - Error reading fit settings for {}, with error: {}", logPrefix(), output->fileBase(),
                   error.localizedDescription());
        operationFailed(error.domain().isEmpty() ? std::nullopt : std::optional(error));
        return;
      }
      all.append(*settings);
    }
    setProgressPercent(double(i) / double(supported.size()));
  }
  {
    std::lock_guard lock(mSettingsMutex);
    mAllSettings = all;
  }
  succeed(all);
}

WriteFitSettingsOperation::WriteFitSettingsOperation(XMLDevicePtr device, DeviceFileServices services,
                                                     QList<FitSetting> settings)
    : DeviceFileOperation(device, operation_tokens::writeFitSettings(device ? device->unitID() : 0), services,
                          Presence::Wait),
      mSettings(std::move(settings)) {}

QList<FitSetting> WriteFitSettingsOperation::updateAllSettings(const QList<FitSetting>& read,
                                                               const QList<FitSetting>& user) {
  QList<FitSetting> merged = read;
  for (FitSetting& setting : merged) {
    for (const FitSetting& change : user) {
      if (change.type == setting.type) {
        setting = change;
        break;
      }
    }
  }
  return merged;
}

SettingsFilesDevice WriteFitSettingsOperation::settingsFilesDevice(const XMLDevice& device) {
  return SettingsFilesDevice{device.unitID(), device.manufacturerID(), device.deviceType(), device.supportedSettings(),
                             device.nameToDataTypes()};
}

void WriteFitSettingsOperation::operationProgressChanged(const DeviceOpProgress& progress) {
  setProgressPercent(progress.percentComplete() / 2);
}

void WriteFitSettingsOperation::work(const XMLDevicePtr& device) {
  setProgressPercent(0);
  changePhase(kPhaseDownloading);
  const auto child = std::make_shared<ReadFitSettingsOperation>(device, services(), true);
  {
    std::lock_guard lock(mChildMutex);
    if (isComplete()) return;
    mChild = child;
  }
  child->setDelegate(
      std::shared_ptr<DeviceOpDelegate>(selfAs<WriteFitSettingsOperation>(), static_cast<DeviceOpDelegate*>(this)));
  const std::weak_ptr<WriteFitSettingsOperation> weak = selfAs<WriteFitSettingsOperation>();
  child->startWithCompletionHandler([weak](qint32 phase, const std::optional<Error>& error) {
    if (const auto op = weak.lock()) op->childCompleted(phase, error);
  });
  child->allowDeviceAccess();
}

void WriteFitSettingsOperation::onCancel() {
  std::shared_ptr<ReadFitSettingsOperation> child;
  {
    std::lock_guard lock(mChildMutex);
    child = mChild;
  }
  if (child) child->cancel();
}

void WriteFitSettingsOperation::childCompleted(qint32 phase, const std::optional<Error>& error) {
  std::shared_ptr<ReadFitSettingsOperation> child;
  {
    std::lock_guard lock(mChildMutex);
    child = mChild;
  }
  if (phase == kPhaseCanceled) {
    DLOG_INFO("{} - Canceling operation while reading fit settings", logPrefix());
    cancel();
    return;
  }
  if (phase != kPhaseSucceeded) {
    DLOG_ERROR("{} - Error reading fit settings", logPrefix());
    operationFailed(error);
    return;
  }
  // A write canceled meanwhile copies nothing.
  if (isComplete() || !child) return;
  const QList<FitSetting> merged = updateAllSettings(child->allSettings(), mSettings);
  changePhase(kPhaseCopying);
  writeSettings(merged);
}

void WriteFitSettingsOperation::writeSettings(const QList<FitSetting>& settings) {
  const XMLDevicePtr device = xmlDevice();
  Error error;
  const std::optional<QMap<QString, QByteArray>> files =
      FitSettingsGenerator(settingsFilesDevice(*device)).generateFitSettingsFiles(settings, &error);
  if (!files) {
    operationFailed(error.domain().isEmpty() ? std::nullopt : std::optional(error));
    return;
  }
  const DeviceAgentPtr agent = agentOf(device);
  qsizetype k = 0;
  for (auto it = files->cbegin(); it != files->cend(); ++it) {
    if (isComplete()) return;
    ++k;
    const TransferObject object =
        TransferObject::transferObjectWithData(it.value(), it.key(), kStorageLocationInternal);
    Error failure;
    if (!agent->transferFile(object, nullptr, &failure)) {
      operationFailed(failure);
      return;
    }
    setProgressPercent(0.5 + 0.5 * double(k) / double(files->size()));
  }
  changePhase(kPhaseSucceeded);
}
