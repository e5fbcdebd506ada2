#include "service/pellamService/util/TransferUtil.h"

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/devices/XMLDevice.h"
#include "service/pellamService/query/sync/DeviceMessages.h"
#include "service/pellamService/util/SafePaths.h"

#include <QUuid>

namespace {

const QString kPreProgrammedMapsDataType = QStringLiteral("PreProgrammedMaps");

std::optional<QString> notCompatible(const DeviceFileMessage& message, Error* error) {
  if (error) *error = TransferUtil::populateError(vastelError(kVastelDataTypeNotSupportedError, QString()), message);
  return std::nullopt;
}

QString fileNameFor(const DeviceFileMessage& message, const DeviceDataType& entry) {
  const QString& id = message.uniqueID();
  const QString& ext = entry.fileExtension();
  const QString& base = entry.fileBase();
  switch (message.fileType()) {
    case 5: return QStringLiteral("workout_%1.%2").arg(id, ext);
    case 6: return QStringLiteral("course_%1.%2").arg(id, ext);
    case 11: return QStringLiteral("goal_%1.%2").arg(id, ext);
    case 240:
      return base.isEmpty() ? QStringLiteral("UserProfile.%1").arg(ext) : QStringLiteral("%1.%2").arg(base, ext);
    default: break;
  }
  if (message.isZantrioApp()) {
    const QString unique = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return QStringLiteral("%1.%2").arg(unique.section(QLatin1Char('-'), 0, 0), ext);
  }
  return base.isEmpty() ? QStringLiteral("%1.%2").arg(id, ext) : QStringLiteral("%1_%2.%3").arg(base, id, ext);
}

}  // namespace

Error TransferUtil::populateError(const Error& error, const DeviceFileMessage& message) {
  return Error(error.domain(), error.code(),
               QVariantMap{{QStringLiteral("messageType"), message.messageType()},
                           {QStringLiteral("displayName"), message.displayName()}});
}

std::optional<QString> TransferUtil::getFilePathOnDevice(const XMLDevice& device, const DeviceFileMessage& message,
                                                         Error* error) {
  const QString& name = message.deviceXmlDataType();
  if (name.isEmpty()) {
    DLOG_ERROR("Data type missing for {} with message type: {}", message.displayName(), message.messageType());
    return notCompatible(message, error);
  }
  const DataTypesByName types = device.nameToDataTypes();
  const auto found = types.constFind(name);
  const auto entry = found != types.constEnd() ? found->firstInput() : std::nullopt;
  if (!entry) {
    DLOG_ERROR("Device does not support data type: {}", name);
    return notCompatible(message, error);
  }
  const QString fileName = fileNameFor(message, *entry);
  QString folder = entry->filePath();
  while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  if (!safe_paths::isSafeName(fileName) || !safe_paths::isSafeRelativePath(folder)) {
    DLOG_ERROR("Device path for {} leaves its folder: {}/{}", message.displayName(), folder, fileName);
    return notCompatible(message, error);
  }
  return folder.isEmpty() ? fileName : folder + QLatin1Char('/') + fileName;
}

std::optional<TransferObject> TransferUtil::dummyTransferableForDevice(const XMLDevice& device) {
  const DataTypesByName types = device.nameToDataTypes();
  const auto found = types.constFind(kPreProgrammedMapsDataType);
  if (found == types.constEnd()) return std::nullopt;
  const auto entry = found->firstInput();
  if (!entry || entry->filePath().isEmpty()) return std::nullopt;
  QString folder = entry->filePath();
  while (folder.endsWith(QLatin1Char('/'))) folder.chop(1);
  return TransferObject::transferObjectWithString(
      QStringLiteral("Ostrel - v%1").arg(platform::Bundle::main().shortVersionString()),
      folder + QStringLiteral("/.ostrel"), kStorageLocationInternal);
}
