#include "DeviceLib/DeviceIO/AntFSDeviceAgent.h"

#include "DeviceLib/DeviceDataTypes/BasicFitParser.h"
#include "DeviceLib/DeviceIO/AntErrors.h"
#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "UtilLib/SafeMethods.h"
#include "platform/Log.h"

#include <QFile>

namespace {

constexpr quint32 kWifiReadId = 1;
constexpr quint32 kWifiWriteId = 2;
constexpr quint32 kWifiVerifyId = 3;

// A path that names no file: its last component is not a file index.
void setBadPathError(Error* error) {
  if (error)
    *error = Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorInvalidPath,
                                    QStringLiteral("The path does not name an ANT file"));
}

// The file index a path names, once it has passed the device path rules every kind keeps
// (relative, no "..", no NUL: "../10" is refused, not read as file 10); 514 otherwise.
std::optional<quint16> fileIndexOf(const QString& path, Error* error) {
  if (!checkDevicePath(path, error)) return std::nullopt;
  const auto index = ant_paths::fileIndexFromPath(path);
  if (!index) setBadPathError(error);
  return index;
}

void protoError(const QString& text, quint32 protobufId, Error* error) {
  const QString detail = text.contains(QLatin1String("%1")) ? text.arg(protobufId) : text;
  DLOG_WARN("{}", detail);
  ant_errors::setError(error, kDeviceErrorAntProtobufStatus, detail);
}

}  // namespace

AntFSDeviceAgent::AntFSDeviceAgent(std::shared_ptr<ANTFSMountPoint> mountPoint, std::shared_ptr<AntManager> manager)
    : mMountPoint(std::move(mountPoint)), mManager(manager ? std::move(manager) : AntManager::sharedInstance()) {}

DeviceAgentPtr AntFSDeviceAgent::make(const MountPointPtr& mountPoint, Error*) {
  auto ant = std::dynamic_pointer_cast<ANTFSMountPoint>(mountPoint);
  if (!ant) return nullptr;
  return std::make_shared<AntFSDeviceAgent>(ant);
}

AntManager& AntFSDeviceAgent::manager() const { return *mManager; }

const std::optional<QList<QVariantMap>>& AntFSDeviceAgent::directory(Error* error) {
  if (!mDirectory) mDirectory = manager().enumerateDevice(unitID(), error);
  return mDirectory;
}

std::optional<QVariantMap> AntFSDeviceAgent::entryForPath(const QString& path, Error* error) {
  if (!checkDevicePath(path, error)) return std::nullopt;
  const auto index = ant_paths::fileIndexFromPath(path);
  if (!index) return std::nullopt;
  const auto& entries = directory(error);
  if (!entries) return std::nullopt;
  for (const QVariantMap& entry : *entries) {
    if (entry.value(ant_directory::kIndex).toUInt() == *index) return entry;
  }
  return std::nullopt;
}

std::optional<QStringList> AntFSDeviceAgent::enumerateStorageLocation(quint64 location, const QString& path, bool,
                                                                      const ProgressPtr&, Error* error) {
  if (location != kStorageLocationInternal) return std::nullopt;
  mDirectory.reset();
  const auto& entries = directory(error);
  if (!entries) return std::nullopt;
  const bool filter = !path.isEmpty();
  const qint64 fitType = filter ? ant_paths::fitTypeFromPath(path) : -1;
  QStringList out;
  for (const QVariantMap& entry : *entries) {
    if (filter && (entry.value(ant_directory::kFileSize).toULongLong() == 0 ||
                   qint64(entry.value(ant_directory::kSubType).toUInt()) != fitType))
      continue;
    out.append(QString::number(entry.value(ant_directory::kIndex).toUInt()));
  }
  return out;
}

bool AntFSDeviceAgent::fileExistsAtStorageLocation(quint64 location, const QString& path) {
  if (location != kStorageLocationInternal) return false;
  return entryForPath(path, nullptr).has_value();
}

quint64 AntFSDeviceAgent::fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) {
  if (location != kStorageLocationInternal) return 0;
  const auto entry = entryForPath(path, error);
  return entry ? entry->value(ant_directory::kFileSize).toULongLong() : 0;
}

std::optional<QVariantMap> AntFSDeviceAgent::fileAttributesAtStorageLocation(quint64 location, const QString& path,
                                                                             Error* error) {
  if (location != kStorageLocationInternal) return std::nullopt;
  return entryForPath(path, error);
}

std::optional<QByteArray> AntFSDeviceAgent::readFileAtStorageLocation(quint64 location, const QString& path,
                                                                      Error* error) {
  if (location != kStorageLocationInternal) return std::nullopt;
  const auto index = fileIndexOf(path, error);
  if (!index) return std::nullopt;
  auto data = manager().downloadDataAtIndex(*index, unitID(), nullptr, error);
  if (data) mDirectory.reset();
  return data;
}

bool AntFSDeviceAgent::deleteFileAtStorageLocation(quint64 location, const QString& path, Error* error) {
  if (location != kStorageLocationInternal || path.isEmpty()) return false;
  const auto index = fileIndexOf(path, error);
  if (!index) return false;
  const bool ok = manager().deleteFileAtIndex(*index, unitID(), error);
  if (ok && mDirectory) {
    for (qsizetype i = 0; i < mDirectory->size(); ++i) {
      if (mDirectory->at(i).value(ant_directory::kIndex).toUInt() == *index) {
        mDirectory->removeAt(i);
        break;
      }
    }
  }
  return ok;
}

bool AntFSDeviceAgent::transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress, Error* error) {
  quint64 total = 0;
  for (const TransferObject& object : objects) {
    if (object.direction() != 0) {
      const auto entry = entryForPath(object.sourcePath(), error);
      total += entry ? entry->value(ant_directory::kFileSize).toULongLong() : 0;
    } else {
      total += object.sourceSize(QString());
    }
  }
  ProgressTransporter transporter(progress);
  transporter.setTotalTransferSize(total);
  for (const TransferObject& object : objects) {
    if (object.direction() != 0) {
      const auto index = fileIndexOf(object.sourcePath(), error);
      if (!index) return false;
      const auto entry = entryForPath(object.sourcePath(), nullptr);
      const auto data = manager().downloadDataAtIndex(*index, unitID(), &transporter, error);
      if (!data) return false;
      if (!safelyWriteToFile(*data, object.destinationPath(), true, error)) return false;
      transporter.setCumulativeBytesTransfered(
          transporter.cumulativeBytesTransfered() +
          (entry ? entry->value(ant_directory::kFileSize).toULongLong() : quint64(data->size())));
      continue;
    }
    QByteArray bytes = object.sourceData();
    if (object.type() == 0) {
      DLOG_INFO("ANT transfer from [{}].", object.sourcePath());
      QFile file(object.sourcePath());
      if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = Error::posix(ENOENT, object.sourcePath());
        return false;
      }
      if (object.sourceOffset() > quint64(file.size()) || !file.seek(qint64(object.sourceOffset()))) {
        if (error) *error = Error::posix(EINVAL, object.sourcePath());
        return false;
      }
      bytes = file.readAll();
    }
    const QString destination = object.destinationPath();
    if (!checkDevicePath(destination, error)) return false;
    const bool firmware = ant_paths::isFirmwarePath(destination);
    qint64 subType = 0;
    quint8 dataType = 0x80;
    if (firmware) {
      subType = ant_paths::fitTypeFromPath(destination.section(QLatin1Char('/'), 0, 0));
      dataType = 1;
    } else {
      subType = BasicFitParser::fitTypeFromData(bytes, error);
      if (subType == 255 || subType == 0) return false;
    }
    if (!manager().uploadData(bytes, dataType, quint8(subType & 0xFF), unitID(), &transporter, error)) return false;
    if (firmware) manager().disconnect(nullptr);
    transporter.setCumulativeBytesTransfered(transporter.cumulativeBytesTransfered() + quint64(bytes.size()));
  }
  mDirectory.reset();
  return true;
}

std::optional<QByteArray> AntFSDeviceAgent::requestProto(quint32 protobufId, const char* action, Error* error) {
  Error local;
  const auto response = manager().requestProtobuf(unitID(), protobufId, &local);
  if (!response) {
    if (ant_errors::hasError(&local)) DLOG_WARN("Cannot {} Wifi settings with error: {}", action, local.message());
    else DLOG_WARN("Cannot {} Wifi settings due to unknown error.", action);
    if (error) *error = local;
    return std::nullopt;
  }
  switch (response->protobufResultCode.value_or(-1)) {
    case 0: return response->payload.value_or(QByteArray());
    case 1:
      protoError(QStringLiteral(
                     "ANT requestProtobuf: device not ready to respond to request, try again later. protobuf ID: %1"),
                 protobufId, error);
      break;
    case 2:
      protoError(QStringLiteral("ANT requestProtobuf: Protobuf currently invalid. protobuf ID: %1"), protobufId, error);
      break;
    case 3:
      protoError(QStringLiteral("ANT requestProtobuf: Protobuf ID not known. protobuf ID: %1"), protobufId, error);
      break;
    default:
      protoError(QStringLiteral("ANT requestProtobuf: Unexpected protobuf status response while trying to recieve the "
                                "protobuf. protobuf ID: %1"),
                 protobufId, error);
  }
  return std::nullopt;
}

std::optional<QByteArray> AntFSDeviceAgent::readWifi(const QString&, Error* error) {
  return requestProto(kWifiReadId, "read", error);
}

std::optional<QByteArray> AntFSDeviceAgent::verifyWifi(const QString&, Error* error) {
  return requestProto(kWifiVerifyId, "verify", error);
}

bool AntFSDeviceAgent::writeWifi(const QString&, const QByteArray& data, const ProgressPtr& progress, Error* error) {
  ProgressTransporter transporter(progress);
  transporter.setTotalTransferSize(quint64(data.size()));
  const auto response = manager().sendProtobuf(unitID(), kWifiWriteId, data, &transporter, error);
  if (!response) return false;
  switch (response->protobufResultCode.value_or(-1)) {
    case 0:
    case 1: return true;
    case 2: protoError(QStringLiteral("sendProtobuf: protobuf ID unknown: %1"), kWifiWriteId, error); return false;
    case 3:
      protoError(QStringLiteral("sendProtobuf: device could not parse the proto."), kWifiWriteId, error);
      return false;
    default:
      protoError(QStringLiteral("ANT sendProtobuf: Unexpected protobuf status response while trying to send the "
                                "protobuf. protobuf ID: %1"),
                 kWifiWriteId, error);
      return false;
  }
}

bool AntFSDeviceAgent::authenticate(Error* error) { return manager().pair(unitID(), error); }

bool AntFSDeviceAgent::factoryReset(Error* error) { return manager().factoryReset(unitID(), error); }
