#include "service/pellamService/operations/firmware/SoftwareUpdateProjection.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QFileInfo>
#include <mutex>

namespace {

const QString kCreationDateAttribute = QStringLiteral("NSFileCreationDate");

std::mutex gRetainedMutex;
QString gRetainedPrimaryPartNumber = QStringLiteral("006-B1472-00");

// The folder with every leading and trailing "." and "/" removed.
QString trimmedFolder(const QString& folder) {
  qsizetype begin = 0;
  qsizetype end = folder.size();
  const auto trimmable = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char('/'); };
  while (begin < end && trimmable(folder.at(begin))) ++begin;
  while (end > begin && trimmable(folder.at(end - 1))) --end;
  return folder.mid(begin, end - begin);
}

}  // namespace

SoftwareUpdateProjection::SoftwareUpdateProjection(quint64 freeSpace, quint64 totalSize, quint64 sizeToRemove,
                                                   quint64 sizeAfterRestart, QHash<QString, quint64> existingFileSizes,
                                                   quint64 sizeOfFilesEligibleForDeletion,
                                                   QList<BasicFileInfo> filesEligibleForDeletion)
    : mFreeSpace(freeSpace),
      mTotalSize(totalSize),
      mSizeOfFilesToRemove(sizeToRemove),
      mSizeOnDiskAfterRestart(sizeAfterRestart),
      mExistingFileSizes(std::move(existingFileSizes)),
      mSizeOfFilesEligibleForDeletion(sizeOfFilesEligibleForDeletion),
      mFilesEligibleForDeletion(std::move(filesEligibleForDeletion)) {}

bool SoftwareUpdateProjection::willFitWithAdditionalSpace(quint64 additional) const {
  return mFreeSpace + additional + mSizeOfFilesToRemove > mTotalSize;
}

double SoftwareUpdateProjection::creationDateOf(const QVariantMap& attributes) {
  QVariant date = attributes.value(kCreationDateAttribute);
  if (!date.isValid()) date = attributes.value(kFileModificationDateAttribute);
  const QDateTime when = date.toDateTime();
  if (!when.isValid()) return 0;
  static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
  return double(reference.msecsTo(when)) / 1000.0;
}

std::optional<SoftwareUpdateProjection> SoftwareUpdateProjection::projectSoftware(const QList<FirmwareUpdate>& updates,
                                                                                  const XMLDevice& device,
                                                                                  DeviceAgent& agent, Error* error) {
  const MountPointPtr mp = device.mountPoint();
  quint64 totalSize = 0;
  quint64 sizeToRemove = 0;
  quint64 sizeAfterRestart = 0;
  quint64 eligibleSize = 0;
  QSet<QString> excluded;
  QList<BasicFileInfo> eligible;
  QHash<QString, quint64> existingSizes;
  const DataTypesByName dataTypes = device.nameToDataTypes();

  for (const FirmwareUpdate& update : updates) {
    quint64 existing = 0;
    if (agent.fileExistsInternal(update.relativePath())) {
      Error failure;
      existing = agent.fileSizeInternal(update.relativePath(), &failure);
      if (!failure.domain().isEmpty()) {
        failure.assignTo(error);
        return std::nullopt;
      }
      sizeToRemove += existing;
      excluded.insert(update.relativePath());
    }
    for (const DataTypeContainer& container : dataTypes) {
      if (!container.canSilentlyDelete()) continue;
      for (const DeviceDataType& location : container.files()) {
        const auto files = getfileInfosForDataType(location, device, agent, excluded);
        if (!files) continue;
        for (const BasicFileInfo& file : *files) {
          excluded.insert(file.path());
          eligible.append(file);
          eligibleSize += file.size();
        }
      }
    }
    if (device.canDeleteTDXMLOnUpdates() && !excluded.contains(kDeletableDescriptionPath)) {
      const auto attributes = agent.fileAttributesInternal(kDeletableDescriptionPath, nullptr);
      if (attributes) {
        excluded.insert(kDeletableDescriptionPath);
        const quint64 size = attributes->value(kFileSizeAttribute).toULongLong();
        eligible.append(BasicFileInfo(kDeletableDescriptionPath, size, creationDateOf(*attributes)));
        eligibleSize += size;
      } else {
        DLOG_WARN("Could not get info for DodozeDevice.XML");
      }
    }
    totalSize += update.size();
    existingSizes.insert(update.updateKey().partNumber(), existing);
    if (!canDeleteAfterRestart(update, device)) sizeAfterRestart += update.size();
  }

  Error failure;
  const quint64 freeSpace = agent.freeInternalSpace(&failure);
  if (!failure.domain().isEmpty()) {
    failure.assignTo(error);
    return std::nullopt;
  }
  return SoftwareUpdateProjection(freeSpace, totalSize, sizeToRemove, sizeAfterRestart, existingSizes, eligibleSize,
                                  eligible);
}

std::optional<QList<BasicFileInfo>> SoftwareUpdateProjection::getfileInfosForDataType(
    const DeviceDataType& location, const XMLDevice& device, DeviceAgent& agent, const QSet<QString>& excludedFiles) {
  const MountPointPtr mp = device.mountPoint();
  const QString folder = trimmedFolder(location.filePath());
  // Without a folder the whole storage is searched.
  const auto entries = agent.enumerateInternal(folder, folder.isEmpty(), nullptr);
  if (!entries) return std::nullopt;
  QList<BasicFileInfo> files;
  for (const QString& entry : *entries) {
    // Entries are relative to the listed folder; the rules below read paths from the root.
    const QString path = folder.isEmpty() ? entry : folder + QLatin1Char('/') + entry;
    if (excludedFiles.contains(path) || !matchesDataType(location, path)) continue;
    const auto attributes = agent.fileAttributesInternal(path, nullptr);
    if (!attributes) continue;
    files.append(BasicFileInfo(path, attributes->value(kFileSizeAttribute).toULongLong(), creationDateOf(*attributes)));
  }
  return files;
}

bool SoftwareUpdateProjection::matchesDataType(const DeviceDataType& location, const QString& file) {
  if (!location.fileExtension().isEmpty() &&
      QFileInfo(file).suffix().compare(location.fileExtension(), Qt::CaseInsensitive) != 0)
    return false;
  if (!location.fileBase().isEmpty() && !file.startsWith(location.fileBase(), Qt::CaseInsensitive)) return false;
  const QString folder = trimmedFolder(location.filePath());
  return folder.isEmpty() || file.startsWith(folder, Qt::CaseInsensitive);
}

bool SoftwareUpdateProjection::canDeleteAfterRestart(const FirmwareUpdate& update, const XMLDevice& device) {
  const std::optional<Capabilities> capabilities = device.capabilities();
  if (capabilities && capabilities->consumesSoftwareUpdates()) {
    const QString name = QFileInfo(update.relativePath()).fileName().toLower();
    return update.locale().isEmpty() && name != QLatin1String("lng") && name != QLatin1String("ln2");
  }
  return update.isPrimaryFirmware() && update.updateKey().partNumber() != retainedPrimaryPartNumber();
}

QString SoftwareUpdateProjection::retainedPrimaryPartNumber() {
  std::lock_guard lock(gRetainedMutex);
  return gRetainedPrimaryPartNumber;
}

void SoftwareUpdateProjection::setRetainedPrimaryPartNumber(const QString& partNumber) {
  std::lock_guard lock(gRetainedMutex);
  gRetainedPrimaryPartNumber = partNumber;
}
