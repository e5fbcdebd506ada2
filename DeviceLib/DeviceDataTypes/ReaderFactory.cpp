#include "DeviceLib/DeviceDataTypes/ReaderFactory.h"

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/DeviceReads.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "DeviceLib/DeviceIO/VolumePaths.h"
#include "DeviceLib/Neighbours.h"
#include "platform/Log.h"

#include <QFile>
#include <QFileInfo>

namespace {
// A device file read whole, at most `limit` bytes, within the reads' time limit (device_reads);
// nothing (logged) when it cannot be read.
std::optional<QByteArray> readDeviceFile(const QString& path, qint64 limit) {
  Error error;
  auto bytes = device_reads::readFile(path, limit, &error);
  if (!bytes) DLOG_WARN("Could not read the device file {}: {}", QUrl::fromLocalFile(path), error);
  return bytes;
}
// The device FIT path the document declares for the mount type: empty without one; nothing
// when the data types cannot be taken.
std::optional<QString> declaredFitPath(const DeviceXmlDocument& xml, qint32 mountType) {
  Error typesError;
  const DataTypesByName dataTypes = XMLReader::getSupportedDataTypesFromtXml(xml, mountType, &typesError);
  if (!typesError.domain().isEmpty()) {
    DLOG_WARN("Error getting supported data types: {}", typesError);
    return std::nullopt;
  }
  return deviceFitRelativePath(dataTypes);
}
// The reader of a parsed description with the device FIT given, or else with the one the
// description declares, which `readFit` reads from its path on the device.
template <typename ReadFit>
DeviceReaderPtr readerWithDeclaredFit(const DeviceXmlDocumentPtr& xml, const std::optional<QByteArray>& fitData,
                                      qint32 mountType, ReadFit&& readFit) {
  if (fitData) return XMLReader::readerWithXML(xml, fitData, mountType);
  const auto fitPath = declaredFitPath(*xml, mountType);
  if (!fitPath) return nullptr;
  return XMLReader::readerWithXML(xml, fitPath->isEmpty() ? std::nullopt : readFit(*fitPath), mountType);
}
}  // namespace

QString deviceFitRelativePath(const DataTypesByName& dataTypes) {
  const auto it = dataTypes.constFind(QStringLiteral("FITBinary"));
  if (it == dataTypes.constEnd() || it->files().isEmpty()) return {};
  const DeviceDataType& location = it->files().first();
  return location.filePath() + QLatin1Char('/') + location.fileBase() + QLatin1Char('.') + location.fileExtension();
}

DeviceReaderPtr StandardReaderFactory::readerForMountPoint(const MountPointPtr& mountPoint, Error* error) {
  return readerForMountPoint(mountPoint, std::nullopt, error);
}

DeviceReaderPtr StandardReaderFactory::readerForMountPoint(const MountPointPtr& mountPoint,
                                                           const std::optional<QByteArray>& fitData, Error* error) {
  if (!mountPoint) return nullptr;
  const DeviceKindPtr kind = DeviceKinds::kindFor(mountPoint->mountType());
  return kind ? kind->describe(mountPoint, fitData, error) : nullptr;
}

DeviceReaderPtr describeVolume(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData) {
  const QString volume = mountPoint->volumePath();
  if (volume.isEmpty()) {
    DLOG_WARN("Could not create DeviceReader. No volume found on MassStorageMountPoint.");
    return nullptr;
  }
  const auto descriptionPath = resolveVolumePathCaseInsensitive(volume, kDeviceDescriptionFile);
  if (!descriptionPath) {
    DLOG_WARN("Could not create DeviceReader. Could not find DodozeDevice.xml at {}",
              QUrl::fromLocalFile(volume + QLatin1Char('/') + kDeviceDescriptionFile));
    return nullptr;
  }
  Error xmlError;
  const auto description = device_reads::readFile(*descriptionPath, kMaximumSafeXMLSize, &xmlError);
  auto xml = description ? DeviceXmlDocument::parse(*description, &xmlError) : nullptr;
  if (!xml) {
    DLOG_WARN("Could not create DeviceReader. DodozeDevice.xml at {} is malformed: {}",
              QUrl::fromLocalFile(*descriptionPath), xmlError);
    return nullptr;
  }
  return readerWithDeclaredFit(xml, fitData, mountPoint->mountType(), [&](const QString& fitPath) {
    // The path comes from the device's own description: it must stay on the volume.
    const auto absolute = resolveVolumePathCaseInsensitive(volume, fitPath);
    if (!absolute) return std::optional<QByteArray>();
    DLOG_INFO("Device.fit file path: {}", *absolute);
    return readDeviceFile(*absolute, kMaximumDeviceFitSize);
  });
}

DeviceReaderPtr describeMtpDevice(const MountPointPtr& mountPoint, const std::optional<QByteArray>& fitData,
                                  Error* error) {
  const auto* mtp = dynamic_cast<const MtpMountPoint*>(mountPoint.get());
  if (!mtp) return nullptr;
  const auto connection = MtpDeviceManager::sharedManager()->openDeviceWithSerialNumber(mtp->serialNumber());
  if (!connection) return nullptr;
  Error readError;
  const auto data = connection->readDodozeDeviceXml(&readError);
  if (!data) {
    readError.assignTo(error);
    return nullptr;
  }
  Error xmlError;
  auto xml = DeviceXmlDocument::parse(*data, &xmlError);
  if (!xml) {
    DLOG_WARN("Could not create DeviceReader: {}", xmlError);
    xmlError.assignTo(error);
    return nullptr;
  }
  return readerWithDeclaredFit(xml, fitData, mountPoint->mountType(), [&](const QString& fitPath) {
    DLOG_INFO("Device.fit file path: {}", fitPath);
    return connection->readFile(fitPath, kStorageLocationInternal, nullptr);
  });
}

// Card reader

bool DodozeSdCardReader::cardPresent() const {
  if (const auto* sd = dynamic_cast<const DodozeSdMountPoint*>(mMountPoint.get())) {
    const QString volume = sd->volumePath();
    if (volume.isEmpty()) return false;
    const QFileInfo info(volume + QLatin1Char('/') + kSdCardDescriptionFile);
    return info.exists() && !info.isDir();
  }
  if (dynamic_cast<const MtpMountPoint*>(mMountPoint.get())) {
    return DeviceIO::sharedInstance().agentFor(mMountPoint)->fileExistsSD(kSdCardDescriptionFile);
  }
  return false;
}

bool DodozeSdCardReader::getDodozeSdCardType(quint64* type, Error*) {
  if (!cardPresent()) return false;
  if (type) *type = DodozeMountedSdCard::kTypeUpdatableCard;
  return true;
}

bool DodozeSdCardReader::getDodozeSdCardDictKey(QString* key, Error*) {
  if (!cardPresent()) return false;
  if (const auto* sd = dynamic_cast<const DodozeSdMountPoint*>(mMountPoint.get())) {
    if (key) *key = sd->volumePath() + QLatin1Char('/') + kSdCardDescriptionFile;
    return true;
  }
  if (const auto* mtp = dynamic_cast<const MtpMountPoint*>(mMountPoint.get())) {
    if (key) *key = mtp->serialNumber() + QLatin1Char('/') + kSdCardDescriptionFile;
    return true;
  }
  return false;
}

std::optional<QByteArray> DodozeSdCardReader::cardBytes() const {
  if (const auto* sd = dynamic_cast<const DodozeSdMountPoint*>(mMountPoint.get())) {
    if (!cardPresent()) return std::nullopt;
    return readDeviceFile(sd->volumePath() + QLatin1Char('/') + kSdCardDescriptionFile, kMaximumDeviceFileReadSize);
  }
  if (dynamic_cast<const MtpMountPoint*>(mMountPoint.get())) {
    Error error;
    auto bytes = DeviceIO::sharedInstance().agentFor(mMountPoint)->readFileSD(kSdCardDescriptionFile, &error);
    if (!bytes) DLOG_WARN("Failed to read Updatable Sd Card bytes.");
    return bytes;
  }
  return std::nullopt;
}
