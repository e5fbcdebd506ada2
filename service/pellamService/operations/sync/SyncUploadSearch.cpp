// Which files of the device are uploaded, under which name each is known, and the upload records.

#include "DeviceLib/DeviceIO/AntManager.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"
#include "download-manager/DownloadManager/Util/FileMD5.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/operations/sync/SyncUploadOperation.h"
#include "service/pellamService/util/SafePaths.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>

namespace {

const QString kActivityDataType = QStringLiteral("FIT_TYPE_4");
const QString kFitnessHistoryDataType = QStringLiteral("FitnessHistory");

bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString withoutTrailingSlashes(QString path) {
  while (path.endsWith(QLatin1Char('/'))) path.chop(1);
  return path;
}

// Before the memory card's files in the upload records.
const QString kMemoryCardRecordPrefix = QStringLiteral("SD/");

QString fileNameOf(const QString& path) { return path.section(QLatin1Char('/'), -1); }

QDateTime creationDateOf(const QVariantMap& attributes) {
  const QVariant created = attributes.value(ant_directory::kCreationDate);
  if (created.isValid()) return created.toDateTime();
  return attributes.value(kFileModificationDateAttribute).toDateTime();
}

}  // namespace

bool SyncUploadOperation::isMultiFileType(const QString& name) {
  static const QStringList types{kActivityDataType,
                                 QStringLiteral("FIT_TYPE_32"),
                                 QStringLiteral("FIT_TYPE_36"),
                                 QStringLiteral("GOLF_SCORECARD"),
                                 QStringLiteral("FIT_TYPE_38"),
                                 kFitnessHistoryDataType};
  return types.contains(name);
}

bool SyncUploadOperation::isSingletonFile(qint32 fitType) {
  switch (fitType) {
    case 2:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 22:
    case 23: return true;
    default: return false;
  }
}

QString SyncUploadOperation::fileCreationDate(const QVariantMap& attributes) {
  const QDateTime date = creationDateOf(attributes).toLocalTime();
  const QLocale locale;
  return locale.toString(date.date(), locale.dateFormat(QLocale::ShortFormat).contains(QLatin1String("yyyy"))
                                          ? QStringLiteral("d MMM yyyy")
                                          : QStringLiteral("d MMM yy")) +
         QLatin1Char(' ') + locale.toString(date.time(), QLocale::ShortFormat);
}

QString SyncUploadOperation::cacheDateText(const QDateTime& date) {
  return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

QString SyncUploadOperation::getFileCacheNameForPath(const QString& devicePath, quint64 location) {
  if (mDevice->mountType() == kMountTypeAntFS) {
    const auto attributes = agent()->fileAttributesInternal(devicePath, nullptr);
    const QVariantMap values = attributes.value_or(QVariantMap());
    return QStringLiteral("%1_%2")
        .arg(cacheDateText(creationDateOf(values)))
        .arg(values.value(ant_directory::kFileNumber).toInt());
  }
  QString path = devicePath;
  while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  return location == kStorageLocationInternal ? path : kMemoryCardRecordPrefix + path;
}

QString SyncUploadOperation::recordStamp(const QVariantMap& attributes) {
  const QDateTime modified = attributes.value(kFileModificationDateAttribute).toDateTime();
  return QStringLiteral("%1-%2")
      .arg(attributes.value(kFileSizeAttribute).toULongLong())
      .arg(modified.isValid() ? modified.toMSecsSinceEpoch() : 0);
}

bool SyncUploadOperation::isRecorded(const QSet<QString>& records, const QString& cacheName, const QString& record) {
  return records.contains(record) || records.contains(cacheName) || records.contains(fileNameOf(cacheName));
}

void SyncUploadOperation::forgetRecord(QSet<QString>& records, const QString& cacheName, const QString& record) {
  records.remove(record);
  records.remove(cacheName);
  records.remove(fileNameOf(cacheName));
}

QList<SyncUploadFilePtr> SyncUploadOperation::setupUploadFilesForStorageLocation(quint64 location) {
  return setupUploadFilesForFiles(std::nullopt, location);
}

QList<SyncUploadFilePtr> SyncUploadOperation::setupUploadFilesForFiles(const std::optional<QStringList>& files,
                                                                       quint64 location) {
  QList<SyncUploadFilePtr> result;
  const DataTypesByName deviceTypes = mDevice->nameToDataTypes();
  const ProgressPtr progress(self(), static_cast<ProgressDelegate*>(this));
  for (const auto& upload : mDataTypes) {
    const QString& name = upload->dataTypeName();
    DLOG_INFO("[{}] Looking for files for data type {}", logPrefix(), name);
    if (!upload_records::isDataTypeName(name)) {
      DLOG_WARN("[{}] Skipping the data type {}: its name is no data type name", logPrefix(), name);
      continue;
    }
    QList<DeviceDataType> sources;
    DataTypeContainer container;
    const auto own = deviceTypes.constFind(name);
    const auto output = own != deviceTypes.constEnd() ? own->firstOutput() : std::nullopt;
    if (output) {
      sources = {*output};
      container = *own;
    } else {
      sources = upload->expectedSources();
      container = DataTypeContainer(name);
      container.setFiles(sources);
    }
    bool pendingScanned = false;
    for (const DeviceDataType& source : sources) {
      if (!safe_paths::isSafeRelativePath(source.filePath())) {
        DLOG_WARN("[{}] Skipping the folder {} of {}: it leaves the device's storage", logPrefix(), source.filePath(),
                  name);
        continue;
      }
      QStringList listed;
      if (files && !files->isEmpty()) {
        listed = *files;
      } else {
        Error error;
        const auto found = agent()->enumerateStorageLocation(location, source.filePath(), true, progress, &error);
        if (!found) {
          if (location != kStorageLocationInternal &&
              error.is(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotConnected)) {
            mSearchIncomplete = true;
            return result;
          }
          operationFailed(error);
          break;
        }
        listed = *found;
        if (listed.size() > mEnvironment.mostFilesInAFolder) {
          const QString message =
              QStringLiteral("The folder %1 of the device holds %2 files, more than the %3 one sync can take.")
                  .arg(source.filePath())
                  .arg(listed.size())
                  .arg(mEnvironment.mostFilesInAFolder);
          DLOG_ERROR("[{}] {}", logPrefix(), message);
          operationFailed(vastelError(kVastelSyncFolderTooLargeError, message));
          return result;
        }
      }
      const auto eligible = getEligibleUploadsFromFiles(listed, source, container, upload, location);
      result += eligible;
      if (!pendingScanned && !eligible.isEmpty() && location == kStorageLocationInternal && isMultiFileType(name)) {
        // The pending uploads of the data type join once its first file is found.
        findPendingUploadFiles(upload, container);
        pendingScanned = true;
      }
    }
  }
  return result;
}

QList<SyncUploadFilePtr> SyncUploadOperation::getEligibleUploadsFromFiles(
    const QStringList& files, const DeviceDataType& dataType, const DataTypeContainer& container,
    const std::shared_ptr<const UploadSettingsDataType>& upload, quint64 location) {
  QList<SyncUploadFilePtr> out;
  const bool wholePaths = mDevice->isAnt() || mDevice->isDodozeMode();
  const QString folder = withoutTrailingSlashes(dataType.filePath());
  for (const QString& file : files) {
    const QString fullPath = wholePaths || folder.isEmpty() ? file : folder + QLatin1Char('/') + file;
    if (!fileAttributesMatchForDataType(dataType, file, fullPath, upload->dataTypeName())) continue;
    if (auto made = getSyncUploadFileFromDataType(dataType, container, upload, fullPath, location)) out.append(made);
  }
  return out;
}

bool SyncUploadOperation::fileAttributesMatchForDataType(const DeviceDataType& dataType, const QString& file,
                                                         const QString& fullPath, const QString& matchingDataTypeName) {
  const QFileInfo listed(file);
  const QString last = fullPath.section(QLatin1Char('/'), -1);
  const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
  const QString base = dot > 0 ? last.left(dot) : last;
  const QString parent = fullPath.contains(QLatin1Char('/')) ? fullPath.section(QLatin1Char('/'), 0, -2) : QString();
  const bool extension = dataType.fileExtension().isEmpty() || sameText(listed.suffix(), dataType.fileExtension());
  const bool baseName = dataType.fileBase().isEmpty() || sameText(base, dataType.fileBase());
  const bool folder = dataType.filePath().isEmpty() || sameText(parent, withoutTrailingSlashes(dataType.filePath()));
  if (extension && baseName && folder) return true;
  if (mDevice->mountType() != kMountTypeAntFS) return false;
  const auto attributes = agent()->fileAttributesInternal(fullPath, nullptr);
  if (!attributes) return false;
  return QStringLiteral("FIT_TYPE_%1").arg(attributes->value(ant_directory::kSubType).toInt()) == matchingDataTypeName;
}

SyncUploadFilePtr SyncUploadOperation::getSyncUploadFileFromDataType(
    const DeviceDataType& dataType, const DataTypeContainer& container,
    const std::shared_ptr<const UploadSettingsDataType>& upload, const QString& fullPath, quint64 location) {
  const QString cacheName = getFileCacheNameForPath(fullPath, location);
  Error error;
  const auto attributes = agent()->fileAttributesAtStorageLocation(location, fullPath, &error);
  if (!attributes) {
    if (!error.domain().isEmpty())
      DLOG_ERROR("Couldn't get file attributes for path {}, skipping: {}", fullPath, error.localizedDescription());
    else DLOG_ERROR("Couldn't get file attributes for path {}, skipping.", fullPath);
    return nullptr;
  }
  // The copy lies under the folder of its data type; the memory card's copies apart, below "SD".
  QStringList copyPlace{dataType.filePath(), fileNameOf(fullPath)};
  if (mDevice->mountType() == kMountTypeAntFS) copyPlace.last() = cacheName;
  else if (location != kStorageLocationInternal) copyPlace.prepend(kMemoryCardRecordPrefix.chopped(1));
  const auto computerPath = safe_paths::joinUnder(mCacheDir, copyPlace);
  if (!computerPath) {
    DLOG_WARN("[{}] Skipping {}: its copy would lie outside the pending uploads", logPrefix(), fullPath);
    return nullptr;
  }

  // The cache name of an ANT-FS file holds its creation date already; the other devices' files are
  // known by their path, and their records also by what the file is now.
  const QString record = mDevice->mountType() == kMountTypeAntFS
                             ? cacheName
                             : upload_records::stampedRecord(cacheName, recordStamp(*attributes));
  bool needed = true;
  if (mDevice->mountType() == kMountTypeAntFS) {
    const QVariant isNew = attributes->value(ant_directory::kIsNew);
    if (isNew.isValid() && !isSingletonFile(attributes->value(ant_directory::kSubType).toInt()))
      needed = isNew.toBool();
  } else if (isMultiFileType(upload->dataTypeName())) {
    static const QSet<QString> kNone;
    const auto found = mCompletedUploads.constFind(upload->dataTypeName());
    const QSet<QString>& records = found != mCompletedUploads.cend() ? *found : kNone;
    needed = !isRecorded(records, cacheName, record);
    if (needed) {
      auto byName = mRecordsByName.find(upload->dataTypeName());
      if (byName == mRecordsByName.end()) {
        byName = mRecordsByName.insert(upload->dataTypeName(), {});
        for (const QString& known : records) byName->insert(upload_records::cacheNameOf(known), known);
      }
      if (const auto old = byName->constFind(cacheName); old != byName->cend() && *old != record)
        mReplacedRecords.insert(record, *old);
    }
  }
  if (needed && isSetAside(upload->dataTypeName(), record)) {
    // Refused by the service as it is: left alone until the device writes it anew.
    DLOG_INFO("[{}] {} stays set aside: the fitness service refused it as it is", logPrefix(), fullPath);
    mSetAsideSeen.insert(upload->dataTypeName() + QLatin1Char('\n') + record);
    needed = false;
  }

  auto file = std::make_shared<SyncUploadFile>(fileCreationDate(*attributes), fullPath, *computerPath,
                                               attributes->value(kFileSizeAttribute).toULongLong(), upload, container,
                                               location);
  file->setRecordName(record);
  if (needed) {
    file->setOldMD5(md5ForFileAtPath(*computerPath));
    file->setUniqueId(cacheName);
    file->setTransferObject(TransferObject::transferObjectWithSource(fullPath, *computerPath, location,
                                                                     TransferObject::kDirectionFromDevice));
    mUploadFiles.setObject(file, cacheName);
    if (refuseIfTooLarge(file)) return file;
    mTotalSize += file->fileSize();
    DLOG_INFO("[{}] File to transfer {} -> {} (type {})", logPrefix(), fullPath, cacheName, dataType.filePath());
  }
  return file;
}

bool SyncUploadOperation::refuseIfTooLarge(const SyncUploadFilePtr& file) {
  if (file->fileSize() <= kLargestSyncFile) return false;
  const QString message = QStringLiteral("The file %1 takes %2 bytes, more than the %3 a sync takes.")
                              .arg(file->devicePath().value_or(file->computerPath()))
                              .arg(file->fileSize())
                              .arg(kLargestSyncFile);
  DLOG_ERROR("[{}] {} It is neither copied nor uploaded.", logPrefix(), message);
  file->setTransferObject(std::nullopt);
  file->setStatus(kSyncUploadStatusFailed);
  file->setError(vastelError(kVastelSyncFileTooLargeError, message));
  // Its share of the progress is done.
  setFilePercent(file, 1.0);
  return true;
}

void SyncUploadOperation::findPendingUploadFiles(const std::shared_ptr<const UploadSettingsDataType>& upload,
                                                 const DataTypeContainer& container) {
  const auto folder = safe_paths::joinUnder(mCacheDir, {upload->dataTypeName()});
  if (!folder || !QFileInfo(*folder).isDir()) return;
  // A pending copy is known by its file name; a device file of that name found now goes instead.
  QSet<QString> found;
  for (const QString& key : mUploadFiles.allKeys()) found.insert(fileNameOf(key));
  QDirIterator it(*folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (mUploadFiles.contains(name) || found.contains(name)) continue;
    if (!info.exists()) {
      DLOG_ERROR("Couldn't get file attributes for path {}, skipping.", path);
      continue;
    }
    const QVariantMap attributes{{kFileSizeAttribute, quint64(info.size())},
                                 {kFileModificationDateAttribute, info.lastModified().toUTC()}};
    auto file = std::make_shared<SyncUploadFile>(fileCreationDate(attributes), std::nullopt, path, quint64(info.size()),
                                                 upload, container, kStorageLocationInternal);
    file->setUniqueId(name);
    mUploadFiles.setObject(file, name);
    if (refuseIfTooLarge(file)) continue;
    DLOG_INFO("[{}] Added pending file to uploads: {}", logPrefix(), file->displayName());
  }
}

// ---- Upload records

void SyncUploadOperation::loadUploadRecords() { mCompletedUploads = upload_records::load(mDeviceFolder); }

void SyncUploadOperation::saveUploadRecords() { upload_records::save(mDeviceFolder, mCompletedUploads); }

bool SyncUploadOperation::shouldDeleteFilesOf(const SyncUploadFile& file) const {
  if (mDevice->requiresExplicitFileDelete()) return true;
  const std::optional<bool> setting = mDevice->deleteFitnessFilesAfterTransfer();
  if (setting.value_or(false)) return true;
  if (!setting && file.dataTypeContainer().canDelete()) return true;
  return file.responseDataType() && file.responseDataType()->shouldDelete();
}

bool SyncUploadOperation::deleteCompletedFiles(QList<SyncUploadFilePtr>& files) {
  QSet<const SyncUploadFile*> deleted;
  for (const SyncUploadFilePtr& file : files) {
    if (!file->devicePath() || !shouldDeleteFilesOf(*file)) continue;
    const QString cacheName = getFileCacheNameForPath(*file->devicePath(), file->location());
    auto records = mCompletedUploads.find(file->uploadDataTypeName());
    if (records == mCompletedUploads.end() || !isRecorded(*records, cacheName, file->recordName())) continue;
    Error error;
    if (!agent()->deleteFileAtStorageLocation(kStorageLocationInternal, *file->devicePath(), &error)) {
      DLOG_ERROR("Failed to deleted completed file {}", *file->devicePath());
      return false;
    }
    DLOG_INFO("[{}] Deleted File #{} ({})", logPrefix(), *file->devicePath(), cacheName);
    forgetRecord(*records, cacheName, file->recordName());
    deleted.insert(file.get());
  }
  if (!deleted.isEmpty()) saveUploadRecords();
  files.removeIf([&](const SyncUploadFilePtr& f) { return deleted.contains(f.get()); });
  return true;
}
