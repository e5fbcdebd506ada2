#include "DeviceLib/DeviceIO/DeviceAgent.h"

#include "DeviceLib/DeviceIO/ComputerFiles.h"
#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"

#include <QTemporaryDir>
#include <cerrno>
#include <future>

DeviceAgent::~DeviceAgent() = default;
MediaIO::~MediaIO() = default;

Error unsupportedMountTypeError(qint32 mountType) {
  return Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotSupported,
                                QStringLiteral("Devices of mount type %1 are not supported").arg(mountType));
}

// ---- Shared defaults

bool DeviceAgent::authenticate(Error*) { return true; }

std::optional<QStringList> DeviceAgent::enumerateDirectoriesAtStorageLocation(quint64, const QString&, bool, Error*) {
  return std::nullopt;
}

bool DeviceAgent::fileExistsAtStorageLocation(quint64 location, const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString folder = slash < 0 ? QString() : path.left(slash);
  const QString name = path.mid(slash + 1);
  if (name.isEmpty()) return false;
  const auto listed = enumerateStorageLocation(location, folder, false, nullptr, nullptr);
  return listed && listed->contains(name);
}

bool DeviceAgent::directoryExistsAtStorageLocation(quint64, const QString&) { return false; }

bool DeviceAgent::deleteDirectoryAtStorageLocation(quint64, const QString&, Error*) { return false; }

std::optional<QVariantMap> DeviceAgent::fileAttributesAtStorageLocation(quint64, const QString&, Error*) {
  return std::nullopt;
}

quint64 DeviceAgent::fileSizeAtStorageLocation(quint64 location, const QString& path, Error* error) {
  const auto attributes = fileAttributesAtStorageLocation(location, path, error);
  return attributes ? attributes->value(kFileSizeAttribute).toULongLong() : 0;
}

quint64 DeviceAgent::totalCapacityOfStorageLocation(quint64, Error*) { return 0; }

quint64 DeviceAgent::freeSpaceOfStorageLocation(quint64, Error*) { return 0; }

std::optional<QByteArray> DeviceAgent::readWifi(const QString& path, Error* error) {
  return readFileAtStorageLocation(kStorageLocationInternal, path, error);
}

std::optional<QByteArray> DeviceAgent::verifyWifi(const QString&, Error*) { return std::nullopt; }

bool DeviceAgent::writeWifi(const QString& path, const QByteArray& data, const ProgressPtr& progress, Error* error) {
  return transferFile(TransferObject::transferObjectWithData(data, path, kStorageLocationInternal), progress, error);
}

bool DeviceAgent::factoryReset(Error*) { return true; }

bool DeviceAgent::remountToMassStorage(Error*) { return false; }

bool DeviceAgent::setTime(const QDateTime&, Error*) { return false; }

std::optional<QString> DeviceAgent::md5Internal(const QString& path, Error* error) {
  return md5ThroughCopy(kStorageLocationInternal, path, error);
}

std::optional<QString> DeviceAgent::md5AtStorageLocation(quint64 location, const QString& path, Error* error) {
  if (location == kStorageLocationInternal) return md5Internal(path, error);
  return md5ThroughCopy(location, path, error);
}

std::optional<QString> DeviceAgent::md5ThroughCopy(quint64 location, const QString& path, Error* error) {
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    if (error) *error = computer_files::posixError(EIO, scratch.path());
    return std::nullopt;
  }
  const QString copy = scratch.filePath(QStringLiteral("digest"));
  if (!transferFile(
          TransferObject::transferObjectWithSource(path, copy, location, TransferObject::kDirectionFromDevice), nullptr,
          error)) {
    return std::nullopt;
  }
  return computer_files::md5OfFile(copy, error);
}

std::optional<TransferCheck> DeviceAgent::transferFileChecked(const TransferObject& object, const ProgressPtr& progress,
                                                              Error* error) {
  TransferObject checked = object;
  checked.setCheck(std::make_shared<TransferCheck>());
  if (!transferFile(checked, progress, error)) return std::nullopt;
  if (checked.check()->done) return *checked.check();
  // An agent that copies without checking: both sides are read now.
  return transferThenCheck(object, nullptr, error, false);
}

std::optional<TransferCheck> DeviceAgent::transferThenCheck(const TransferObject& object, const ProgressPtr& progress,
                                                            Error* error, bool copy) {
  if (copy && !transferFile(object, progress, error)) return std::nullopt;
  const bool toDevice = object.direction() == TransferObject::kDirectionToDevice;
  const QString onDevice = toDevice ? object.destinationPath() : object.sourcePath();
  const QString computer = toDevice ? object.sourcePath() : object.destinationPath();
  Error deviceError;
  auto deviceSide = std::async(std::launch::async, [&] {
    const quint64 size = fileSizeInternal(onDevice, &deviceError);
    return std::make_pair(size, md5Internal(onDevice, &deviceError));
  });
  Error computerError;
  const std::optional<quint64> computerSize = computer_files::regularFileSize(computer);
  const std::optional<QString> computerMd5 = computer_files::md5OfFile(computer, &computerError);
  const auto [deviceSize, deviceMd5] = deviceSide.get();
  if (!deviceMd5) {
    if (error) *error = deviceError;
    return std::nullopt;
  }
  if (!computerMd5 || !computerSize) {
    if (error) *error = computerMd5 ? computer_files::posixError(EINVAL, computer) : computerError;
    return std::nullopt;
  }
  TransferCheck check;
  check.done = true;
  check.sourceSize = toDevice ? *computerSize : deviceSize;
  check.sourceMd5 = toDevice ? *computerMd5 : *deviceMd5;
  check.copySize = toDevice ? deviceSize : *computerSize;
  check.copyMd5 = toDevice ? *deviceMd5 : *computerMd5;
  return check;
}

bool DeviceAgent::flushInternal(const QStringList&, Error*) { return true; }

// ---- Factory

DeviceAgentPtr DeviceAgentFactory::deviceAgentForMountPoint(const MountPointPtr& mountPoint, Error* error) {
  if (!mountPoint) return nullptr;
  return DeviceKinds::connect(mountPoint, error);
}

// ---- Error translation

std::optional<QStringList> DeviceAgent::removeUnfinishedCopies(quint64 location, const QString& folder, Error* error) {
  const auto names = enumerateStorageLocation(location, folder, false, nullptr, error);
  if (!names) return std::nullopt;
  QStringList removed;
  for (const QString& name : *names) {
    if (!isUnfinishedCopyName(name)) continue;
    const QString path = folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    // A file that is no longer there by its name was not removed by this.
    const auto attributes = fileAttributesAtStorageLocation(location, path, nullptr);
    if (!attributes || attributes->value(kFileTypeAttribute).toString() != kFileTypeRegular) continue;
    Error failure;
    if (deleteFileAtStorageLocation(location, path, &failure)) removed.append(name);
  }
  return removed;
}

void DeviceAgentUtils::translateError(Error* error) {
  if (!error) return;
  const Error original = *error;
  qint64 code = original.code();
  if (original.is(QString::fromLatin1(kPOSIXErrorDomain), ENODEV)) {
    // The volume left (VolumeFiles.h): the device is gone, whatever file was being reached.
    Error gone = Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected,
                                        QStringLiteral("The device was disconnected."));
    gone.setUnderlyingError(original);
    *error = gone;
    return;
  }
  if (original.domain() == QLatin1String(kPOSIXErrorDomain)) {
    switch (code) {
      case ENOENT: code = kFileNoSuchFileError; break;
      case EBADF: code = kFileReadCorruptFileError; break;
      case EACCES: code = kFileWriteNoPermissionError; break;
      case ENOSPC: code = kFileWriteOutOfSpaceError; break;
      default: code = kFileWriteUnknownError; break;
    }
  } else if (code == kFileNoSuchFileError || code == kFileReadNoSuchFileError) {
    code = kFileNoSuchFileError;
  } else if (code == kFileReadNoPermissionError || code == kFileWriteNoPermissionError) {
    code = kFileWriteNoPermissionError;
  }
  Error translated(QString::fromLatin1(kDeviceErrorDomain), code, original.userInfo());
  translated.setUnderlyingError(original);
  *error = translated;
}
