#include "service/pellamService/operations/store/ZantrioAppOperations.h"

#include "Smart.pb.h"
#include "core/Zantrio/ZantrioAppInfo.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/store/StoreTokens.h"

#include <QUuid>

namespace {

// The record of an app value (both classes share ZantrioApp's fields).
ZantrioApp commonOf(const QVariant& app) {
  if (app.metaType() == QMetaType::fromType<StoreApp>()) return app.value<StoreApp>();
  return app.value<ZantrioApp>();
}

bool isStoreApp(const QVariant& app) { return app.metaType() == QMetaType::fromType<StoreApp>(); }

// The 16 bytes of an id's UUID (zeros for an id that is no UUID).
std::string idBytes(const QString& appId) {
  const QByteArray bytes = QUuid::fromString(appId.toUpper()).toRfc4122();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

// The id text of 16 id bytes; nothing for any other length.
std::optional<QString> idString(const std::string& bytes) {
  if (bytes.size() != 16) return std::nullopt;
  return QUuid::fromRfc4122(QByteArrayView(bytes.data(), 16)).toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace

namespace zantrio_apps {

namespace {

constexpr std::pair<qint32, qint32> kWireToType[] = {{1, kZantrioAppTypeApplication},
                                                     {2, kZantrioAppTypeWidget},
                                                     {3, kZantrioAppTypeWatchFace},
                                                     {4, kZantrioAppTypeDataField},
                                                     {7, kZantrioAppTypeAudioContentProvider}};

}  // namespace

qint32 protoAppTypeToZantrioAppType(qint32 wire) {
  for (const auto& [w, type] : kWireToType) {
    if (w == wire) return type;
  }
  return kZantrioAppTypeUnknown;
}

qint32 zantrioAppTypeToProtoAppType(qint32 type) {
  for (const auto& [wire, t] : kWireToType) {
    if (t == type) return wire;
  }
  return 0;
}

QString dataTypeNameForAppType(qint32 type) {
  switch (type) {
    case kZantrioAppTypeDataField: return kZantrioDataFieldsType;
    case kZantrioAppTypeApplication: return kZantrioWatchAppsType;
    case kZantrioAppTypeWidget: return kZantrioWidgetsType;
    case kZantrioAppTypeWatchFace: return kZantrioWatchFacesType;
    case kZantrioAppTypeAudioContentProvider: return kZantrioMusicType;
    default: return QStringLiteral("Undefined");
  }
}

QByteArray inputFile(const QList<std::pair<QVariant, bool>>& apps) {
  ZKP::Proto::Smart::Smart smart;
  auto* request = smart.mutable_zantrio_installed_apps_service()->mutable_update_installed_app_request();
  for (const auto& [value, disabled] : apps) {
    const ZantrioApp app = commonOf(value);
    auto* entry = request->add_installed_app();
    entry->set_app_id(idBytes(app.appId()));
    entry->set_app_type(ZKP::Proto::ZantrioInstalledApps::AppType(zantrioAppTypeToProtoAppType(app.appType())));
    entry->set_disabled(disabled);
    entry->set_favorite(app.isFavorite());
  }
  return QByteArray::fromStdString(smart.SerializeAsString());
}

}  // namespace zantrio_apps

namespace {

// A watch without an app configuration data type, or whose app configuration does not parse.
// (kVastelNothingToTransferError is shared with the device file operations that find nothing to write.)
constexpr VastelErrorCode kAppConfigurationError = kVastelNothingToTransferError;

std::optional<DeviceDataType> configurationFile(const XMLDevice& device, qint32 direction) {
  return direction == kTransferDirectionInput ? device.getZantrioConfigInPath() : device.getZantrioConfigOutPath();
}

QString devicePath(const DeviceDataType& file) {
  return file.filePath() + QLatin1Char('/') + file.fileBase() + QLatin1Char('.') + file.fileExtension();
}

Error noConfigurationError() {
  return vastelError(kAppConfigurationError, QStringLiteral("Failed to find ZantrioAppsConfiguration data type."));
}

std::optional<ZKP::Proto::Smart::Smart> parseSmart(const QByteArray& bytes) {
  ZKP::Proto::Smart::Smart smart;
  if (!smart.ParseFromArray(bytes.constData(), int(bytes.size()))) return std::nullopt;
  return smart;
}

}  // namespace

// ---- Read ----

ReadAppSettingsOperation::ReadAppSettingsOperation(XMLDevicePtr device, DeviceFileServices services, Presence presence)
    : DeviceFileOperation(device, operation_tokens::readAppSettings(device ? device->unitID() : 0), services,
                          presence) {}

std::optional<ReadAppSettingsResponse> ReadAppSettingsOperation::response() const {
  std::lock_guard lock(mResponseMutex);
  return mResponse;
}

ReadAppSettingsResponse ReadAppSettingsOperation::getEmptyResponse() const {
  return ReadAppSettingsResponse({}, {}, {}, mDeviceFreeSpace, false);
}

std::optional<ReadAppSettingsResponse> ReadAppSettingsOperation::readZantrioInputFile(const XMLDevicePtr& device) {
  const std::optional<DeviceDataType> input = configurationFile(*device, kTransferDirectionInput);
  if (!input) return std::nullopt;
  const QString path = devicePath(*input);
  const DeviceAgentPtr agent = agentOf(device);
  if (!agent->fileExistsInternal(path)) return std::nullopt;
  Error error;
  const std::optional<QByteArray> bytes = agent->readFileInternal(path, &error);
  if (!bytes) {
    DLOG_ERROR("{} - Error reading {}", logPrefix(), path);
    if (!error.domain().isEmpty()) DLOG_ERROR("{} - {}", logPrefix(), error.localizedDescription());
    return std::nullopt;
  }
  const std::optional<ZKP::Proto::Smart::Smart> smart = parseSmart(*bytes);
  if (!smart) {
    DLOG_ERROR("{} - Failed to parse proto file at {}", logPrefix(), path);
    return std::nullopt;
  }
  const auto& request = smart->zantrio_installed_apps_service().update_installed_app_request();
  const QString listPath = zantrio_app_info::pathForDevice(device->unitID());
  const std::optional<QMap<QString, QVariant>> known = zantrio_app_info::load(listPath);
  if (!known) {
    DLOG_ERROR("{} - Error reading app info cache at {}", logPrefix(), listPath);
    return std::nullopt;
  }
  QList<StoreApp> storeApps;
  QList<ZantrioApp> preloadedApps;
  QStringList ordered;
  for (const auto& entry : request.installed_app()) {
    const std::optional<QString> id = idString(entry.app_id());
    if (!id) continue;
    const QVariant app = known->value(*id);
    if (app.metaType() == QMetaType::fromType<ZantrioApp>()) {
      preloadedApps.append(app.value<ZantrioApp>());
    } else if (app.metaType() == QMetaType::fromType<StoreApp>()) {
      storeApps.append(app.value<StoreApp>());
    }
    ordered.append(*id);
  }
  const bool favorites =
      request.installed_app_size() > 0 && request.installed_app(request.installed_app_size() - 1).has_favorite();
  return ReadAppSettingsResponse(storeApps, preloadedApps, ordered, mDeviceFreeSpace, favorites);
}

std::optional<ReadAppSettingsResponse> ReadAppSettingsOperation::readZantrioOutputFile(const XMLDevicePtr& device,
                                                                                       Error* error) {
  const std::optional<DeviceDataType> output = configurationFile(*device, kTransferDirectionOutput);
  if (!output) {
    noConfigurationError().assignTo(error);
    DLOG_INFO("{} - Failed to find ZantrioAppsConfiguration data type.", logPrefix());
    return getEmptyResponse();
  }
  const QString path = devicePath(*output);
  const DeviceAgentPtr agent = agentOf(device);
  if (!agent->fileExistsInternal(path)) {
    vastelError(kAppConfigurationError, QStringLiteral("%1 not found").arg(path)).assignTo(error);
    DLOG_INFO("{} - {} not found.", logPrefix(), path);
    return getEmptyResponse();
  }
  Error failure;
  const std::optional<QByteArray> bytes = agent->readFileInternal(path, &failure);
  if (!bytes) {
    DLOG_ERROR("{} - Error reading {}", logPrefix(), path);
    if (!failure.domain().isEmpty()) DLOG_ERROR("{} - {}", logPrefix(), failure.localizedDescription());
    failure.assignTo(error);
    return std::nullopt;
  }
  const std::optional<ZKP::Proto::Smart::Smart> smart = parseSmart(*bytes);
  if (!smart) {
    vastelError(kAppConfigurationError, QStringLiteral("Failed to parse OUT.BIN proto file.")).assignTo(error);
    return std::nullopt;
  }
  const auto& installed = smart->zantrio_installed_apps_service().get_installed_apps_response();
  QList<StoreApp> storeApps;
  QList<ZantrioApp> preloadedApps;
  QStringList ordered;
  QVariantList all;
  bool favorites = false;
  for (const auto& entry : installed.installed_app()) {
    const std::optional<QString> id = idString(entry.store_app_id());
    if (!id) continue;
    const qint32 type = zantrio_apps::protoAppTypeToZantrioAppType(entry.app_type());
    const QString name = QString::fromStdString(entry.name());
    const QString fileName = QString::fromStdString(entry.filename());
    if (zantrio_app_info::isPreloadedAppId(*id)) {
      const ZantrioApp app(*id, name, fileName, type, entry.disabled(), entry.native_app_id(), entry.favorite());
      preloadedApps.append(app);
      all.append(QVariant::fromValue(app));
    } else {
      const StoreApp app(*id, name, type, entry.disabled(), fileName, entry.version(), entry.filesize(),
                         entry.favorite());
      storeApps.append(app);
      all.append(QVariant::fromValue(app));
    }
    ordered.append(*id);
    favorites = favorites || entry.has_favorite();
  }
  // A list that cannot be written is read back as missing: the output file serves then.
  zantrio_app_info::save(zantrio_app_info::pathForDevice(device->unitID()), all);
  return ReadAppSettingsResponse(storeApps, preloadedApps, ordered, mDeviceFreeSpace, favorites);
}

void ReadAppSettingsOperation::work(const XMLDevicePtr& device) {
  Error error;
  mDeviceFreeSpace = agentOf(device)->freeInternalSpace(&error);
  if (!error.domain().isEmpty()) {
    DLOG_ERROR("{} - Error getting free internal space: {}", logPrefix(), error.localizedDescription());
    operationFailed(error);
    return;
  }
  std::optional<ReadAppSettingsResponse> response = readZantrioInputFile(device);
  if (!response) {
    Error outputError;
    response = readZantrioOutputFile(device, &outputError);
    if (!response) {
      operationFailed(outputError);
      return;
    }
  }
  {
    std::lock_guard lock(mResponseMutex);
    mResponse = response;
  }
  succeed(*response);
}

// ---- Write ----

WriteAppSettingsOperation::WriteAppSettingsOperation(XMLDevicePtr device, DeviceFileServices services,
                                                     WriteAppSettingsRequest request, Presence presence)
    : DeviceFileOperation(device, operation_tokens::writeAppSettings(device ? device->unitID() : 0), services,
                          presence),
      mRequest(std::move(request)) {}

std::optional<ReadAppSettingsResponse> WriteAppSettingsOperation::currentZantrioAppSettings() const {
  std::lock_guard lock(mMutex);
  return mCurrent;
}

void WriteAppSettingsOperation::setCurrentZantrioAppSettings(const ReadAppSettingsResponse& settings) {
  std::lock_guard lock(mMutex);
  mCurrent = settings;
}

bool WriteAppSettingsOperation::getIsDisabledForApp(const QVariant& value) const {
  const ZantrioApp app = commonOf(value);
  if (!isStoreApp(value) || app.appType() != kZantrioAppTypeWatchFace) return app.isDisabled();
  const std::optional<ReadAppSettingsResponse> current = currentZantrioAppSettings();
  if (current) {
    for (const StoreApp& known : current->storeApps()) {
      if (known.appId() == app.appId() && known.appType() == app.appType()) return known.isDisabled();
    }
  }
  return true;
}

void WriteAppSettingsOperation::work(const XMLDevicePtr& device) {
  bool hasWatchFace = false;
  for (const QVariant& app : OrderedApp::toVariants(mRequest.orderedApps()))
    hasWatchFace = hasWatchFace || commonOf(app).appType() == kZantrioAppTypeWatchFace;
  if (!hasWatchFace || currentZantrioAppSettings()) {
    writeAppSettingsForDevice(device);
    return;
  }
  const auto child = std::make_shared<ReadAppSettingsOperation>(device, services(), Presence::AsCreated);
  {
    std::lock_guard lock(mMutex);
    if (isComplete()) return;
    mChild = child;
  }
  const std::weak_ptr<WriteAppSettingsOperation> weak = selfAs<WriteAppSettingsOperation>();
  child->startWithCompletionHandler([weak, child, device](qint32 phase, const std::optional<Error>& error) {
    const auto op = weak.lock();
    if (!op || op->isComplete()) return;
    if (phase != kPhaseSucceeded) {
      DLOG_ERROR("{} - Error reading app settings: {}", op->logPrefix(),
                 error ? error->localizedDescription() : QString());
      op->operationFailed(error);
      return;
    }
    op->setCurrentZantrioAppSettings(child->response().value_or(child->getEmptyResponse()));
    op->writeAppSettingsForDevice(device);
  });
  child->allowDeviceAccess();
}

void WriteAppSettingsOperation::onCancel() {
  std::shared_ptr<ReadAppSettingsOperation> child;
  {
    std::lock_guard lock(mMutex);
    child = mChild;
  }
  if (child) child->cancel();
}

void WriteAppSettingsOperation::writeAppSettingsForDevice(const XMLDevicePtr& device) {
  QList<std::pair<QVariant, bool>> apps;
  const QVariantList ordered = OrderedApp::toVariants(mRequest.orderedApps());
  for (const QVariant& app : ordered) apps.append({app, getIsDisabledForApp(app)});
  const QByteArray file = zantrio_apps::inputFile(apps);
  const std::optional<DeviceDataType> input = configurationFile(*device, kTransferDirectionInput);
  if (!input) {
    operationFailed(noConfigurationError());
    return;
  }
  const TransferObject object =
      TransferObject::transferObjectWithData(file, devicePath(*input), kStorageLocationInternal);
  Error error;
  if (!agentOf(device)->transferFile(object, nullptr, &error)) {
    operationFailed(error);
    return;
  }
  zantrio_app_info::save(zantrio_app_info::pathForDevice(device->unitID()), ordered);
  succeed();
}

// ---- Delete ----

DeleteZantrioAppOperation::DeleteZantrioAppOperation(XMLDevicePtr device, DeviceFileServices services, ZantrioApp app,
                                                     WriteAppSettingsRequest writeRequest)
    : DeviceFileOperation(device, operation_tokens::deleteZantrioApp(device ? device->unitID() : 0, app.appId()),
                          services, Presence::Wait),
      mApp(std::move(app)),
      mWriteRequest(std::move(writeRequest)) {}

std::optional<QString> DeleteZantrioAppOperation::getPath(const XMLDevice& device) const {
  const QString name = zantrio_apps::dataTypeNameForAppType(mApp.appType());
  const DataTypesByName types = device.nameToDataTypes();
  const auto it = types.constFind(name);
  const std::optional<DeviceDataType> input = it == types.cend() ? std::nullopt : it->firstInput();
  if (!input) {
    DLOG_ERROR("{} - {}", logPrefix(),
               QStringLiteral("Missing data type %1 needed to delete app %2").arg(name, mApp.appId()));
    return std::nullopt;
  }
  QString fileName = mApp.fileName();
  const QString suffix = QLatin1Char('.') + input->fileExtension();
  if (!fileName.endsWith(suffix)) fileName += suffix;
  return input->filePath() + QLatin1Char('/') + fileName;
}

void DeleteZantrioAppOperation::work(const XMLDevicePtr& device) {
  if (const std::optional<QString> path = getPath(*device)) {
    DLOG_INFO("{} - Deleting app {} at path {}", logPrefix(), mApp.appId(), *path);
    Error error;
    if (!agentOf(device)->deleteFileInternal(*path, &error)) {
      // The configuration keeps naming the app while its file is still there.
      DLOG_ERROR("{} - Error deleting file: {}", logPrefix(), error.localizedDescription());
      operationFailed(error);
      return;
    }
  }
  const auto child =
      std::make_shared<WriteAppSettingsOperation>(device, services(), mWriteRequest, Presence::AsCreated);
  {
    std::lock_guard lock(mMutex);
    if (isComplete()) return;
    mChild = child;
  }
  const std::weak_ptr<DeleteZantrioAppOperation> weak = selfAs<DeleteZantrioAppOperation>();
  child->startWithCompletionHandler([weak](qint32 phase, const std::optional<Error>& error) {
    const auto op = weak.lock();
    if (!op) return;
    if (phase != kPhaseSucceeded) {
      DLOG_ERROR("{} - Error writing app settings: {}", op->logPrefix(),
                 error ? error->localizedDescription() : QString());
      op->operationFailed(error);
      return;
    }
    op->succeed();
  });
  child->allowDeviceAccess();
}

void DeleteZantrioAppOperation::onCancel() {
  std::shared_ptr<WriteAppSettingsOperation> child;
  {
    std::lock_guard lock(mMutex);
    child = mChild;
  }
  if (child) child->cancel();
}
