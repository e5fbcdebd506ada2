#include "service/pellamService/updates/firmware/DeviceFileBackup.h"

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/updates/firmware/FirmwareFiles.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <map>

namespace {

// Reports the bytes of one transfer after those of the files before it.
class OffsetProgress : public ProgressDelegate {
 public:
  OffsetProgress(const DeviceFileBackup::Progress& progress, quint64 offset) : mProgress(progress), mOffset(offset) {}
  void transferProgressSent(quint64 sent, quint64, double) override {
    if (mProgress) mProgress(mOffset + sent);
  }

 private:
  const DeviceFileBackup::Progress& mProgress;
  const quint64 mOffset;
};

Error mismatch(const QString& what, const QString& path) {
  return vastelError(kVastelBackupMismatchError, QStringLiteral("%1 %2 does not match its original").arg(what, path));
}

Error unsafe(const QString& path) {
  return vastelError(kVastelUnsafePathError, QStringLiteral("Refusing the device path \"%1\"").arg(path));
}

using firmware_files::regularFileSize;

const QString kPathKey = QStringLiteral("Path");
const QString kSizeKey = QStringLiteral("Size");
const QString kMd5Key = QStringLiteral("MD5");
const QString kFilesKey = QStringLiteral("Files");

}  // namespace

// ---- Folders ----

QString DeviceFileBackup::backupsFolder(quint32 unitID) {
  return NonVol::deviceCachePath(unitID) + QLatin1Char('/') + QLatin1String(kBackupsFolderName);
}

QString DeviceFileBackup::newFolderPath(quint32 unitID, const QDateTime& now) {
  const QString base = backupsFolder(unitID) + QLatin1Char('/') + now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HH.mm.ss"));
  QString candidate = base;
  for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
    candidate = base + QStringLiteral("-%1").arg(n);
  }
  return candidate;
}

QStringList DeviceFileBackup::pendingFolders(quint32 unitID) {
  const QString root = backupsFolder(unitID);
  QStringList out;
  for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
    const QString folder = root + QLatin1Char('/') + name;
    if (regularFileSize(folder + QLatin1Char('/') + QLatin1String(kRecordName))) out.append(folder);
  }
  return out;
}

std::optional<QList<DeviceFileBackup::Entry>> DeviceFileBackup::readRecord(const QString& folder) {
  const QString path = folder + QLatin1Char('/') + QLatin1String(kRecordName);
  if (!regularFileSize(path)) return std::nullopt;
  const auto record = platform::PropertyList::readDictionary(path);
  if (!record) {
    DLOG_ERROR("Unreadable pending-restore record {}: {}", path, record.error().localizedDescription());
    return std::nullopt;
  }
  QList<Entry> entries;
  for (const QVariant& value : record->value(kFilesKey).toList()) {
    const QVariantMap file = value.toMap();
    entries.append(Entry{file.value(kPathKey).toString(), file.value(kSizeKey).toULongLong(), file.value(kMd5Key).toString()});
  }
  return entries;
}

namespace {
std::mutex gOwnedMutex;
QSet<QString> gOwned;
}  // namespace

void DeviceFileBackup::setOwnedByOperation(const QString& folder, bool owned) {
  std::lock_guard lock(gOwnedMutex);
  if (owned) {
    gOwned.insert(QDir::cleanPath(folder));
  } else {
    gOwned.remove(QDir::cleanPath(folder));
  }
}

bool DeviceFileBackup::ownedByOperation(const QString& folder) {
  std::lock_guard lock(gOwnedMutex);
  return gOwned.contains(QDir::cleanPath(folder));
}

std::mutex& DeviceFileBackup::folderLock() const {
  static std::mutex tableMutex;
  static std::map<QString, std::unique_ptr<std::mutex>> locks;
  std::lock_guard lock(tableMutex);
  auto& slot = locks[QDir::cleanPath(mFolder)];
  if (!slot) slot = std::make_unique<std::mutex>();
  return *slot;
}

DeviceFileBackup::DeviceFileBackup(QString folder, std::shared_ptr<FirmwareDeviceIO> io)
    : mFolder(QDir::cleanPath(folder)), mIO(std::move(io)) {
  if (auto recorded = readRecord(mFolder)) {
    mEntries = *recorded;
    mHasRecord = true;
  }
}

QList<DeviceFileBackup::Entry> DeviceFileBackup::entries() const {
  std::lock_guard lock(mMutex);
  return mEntries;
}

QStringList DeviceFileBackup::unrestored() const {
  std::lock_guard lock(mMutex);
  return mUnrestored;
}

bool DeviceFileBackup::hasRecord() const {
  std::lock_guard lock(mMutex);
  return mHasRecord;
}

// ---- Backup ----

bool DeviceFileBackup::copyFromDevice(const MountPointPtr& mp, const QList<BasicFileInfo>& files,
                                      const Progress& progress, Error* error) {
  std::lock_guard folderGuard(folderLock());
  if (!QDir().mkpath(mFolder)) {
    if (error) *error = firmware_files::posixError(EACCES, mFolder);
    return false;
  }
  auto root = VolumeRoot::open(mFolder);
  if (!root) {
    if (error) *error = root.error();
    return false;
  }
  quint64 done = 0;
  for (const BasicFileInfo& file : files) {
    const std::optional<QString> destination = firmware_paths::joinUnder(mFolder, file.path());
    if (!destination || file.path().compare(QLatin1String(kRecordName), Qt::CaseInsensitive) == 0) {
      if (error) *error = unsafe(file.path());
      return false;
    }
    const QString parent = QFileInfo(*destination).path();
    const QString parentRelative = QDir(mFolder).relativeFilePath(parent);
    if (parent != mFolder) {
      if (auto made = root->openFolder(parentRelative, true); !made) {
        DLOG_ERROR("Failed to create directory {}: {}", parent, made.error().localizedDescription());
        if (error) *error = made.error();
        return false;
      }
    }
    const auto reporter = std::make_shared<OffsetProgress>(progress, done);
    const TransferObject object = TransferObject::transferObjectWithSource(
        file.path(), *destination, kStorageLocationInternal, TransferObject::kDirectionFromDevice);
    // The copy must equal the device file (size and MD5 of the device file as read and of the
    // copy as read back) and be on the disk (for all copies at the end) before the device file
    // may go.
    const std::optional<TransferCheck> check = mIO->transferFileChecked(mp, object, reporter, error);
    if (!check) return false;
    const std::optional<quint64> copySize = regularFileSize(*destination);
    if (!copySize || *copySize != check->copySize || check->copySize != check->sourceSize ||
        check->copyMd5 != check->sourceMd5) {
      DLOG_ERROR("The copy of {} ({} bytes, {} read back) differs from the device file ({} bytes, {})", file.path(),
                 copySize.value_or(0), check->copyMd5, check->sourceSize, check->sourceMd5);
      if (error) *error = mismatch(QStringLiteral("The copy of"), file.path());
      return false;
    }
    done += *copySize;
    if (progress) progress(done);
    std::lock_guard lock(mMutex);
    mEntries.append(Entry{file.path(), *copySize, check->copyMd5});
  }
  // The copies' data and their folders' entries reach the disk, all in one flush.
  return firmware_files::syncFileSystem(mFolder, error);
}

bool DeviceFileBackup::writeRecord(Error* error) {
  QVariantList files;
  for (const Entry& entry : entries()) {
    files.append(QVariantMap{{kPathKey, entry.path}, {kSizeKey, entry.size}, {kMd5Key, entry.md5}});
  }
  const QString path = mFolder + QLatin1Char('/') + QLatin1String(kRecordName);
  if (auto failed = platform::PropertyList::write(path, QVariantMap{{kFilesKey, files}}, false)) {
    if (error) *error = *failed;
    return false;
  }
  if (!firmware_files::syncFile(path, true, error)) return false;
  std::lock_guard lock(mMutex);
  mHasRecord = true;
  return true;
}

bool DeviceFileBackup::removeFromDevice(const MountPointPtr& mp, const std::function<bool()>& stop, Error* error) {
  std::lock_guard folderGuard(folderLock());
  if (!writeRecord(error)) return false;
  for (const Entry& entry : entries()) {
    if (stop && stop()) return true;
    if (!mIO->deleteFileInternal(mp, entry.path, error)) {
      DLOG_ERROR("Could not delete the backed-up file {} from the device", entry.path);
      return false;
    }
  }
  return true;
}

// ---- Restore ----

bool DeviceFileBackup::onDeviceAsRecorded(const MountPointPtr& mp, const Entry& entry) {
  if (!mIO->fileExistsInternal(mp, entry.path)) return false;
  Error ignored;
  if (mIO->fileSizeInternal(mp, entry.path, &ignored) != entry.size) return false;
  const auto digest = mIO->md5Internal(mp, entry.path, &ignored);
  return digest && *digest == entry.md5;
}

std::optional<QString> DeviceFileBackup::restoreOne(const MountPointPtr& mp, const Entry& entry, quint64 offset,
                                                    const Progress& progress, Error* error) {
  const std::optional<QString> copy = firmware_paths::joinUnder(mFolder, entry.path);
  if (!copy) {
    if (error) *error = unsafe(entry.path);
    return std::nullopt;
  }
  const bool haveCopy = regularFileSize(*copy).has_value();
  if (onDeviceAsRecorded(mp, entry)) return haveCopy ? *copy : QString();
  if (!haveCopy) {
    if (error) *error = mismatch(QStringLiteral("No backup copy of"), entry.path);
    return std::nullopt;
  }
  DLOG_INFO("Restoring file {} from backup.", entry.path);
  const auto reporter = std::make_shared<OffsetProgress>(progress, offset);
  const TransferObject object = TransferObject::transferObjectWithSource(*copy, entry.path, kStorageLocationInternal);
  // Both sides must be the recorded file: the copy as read (a copy that changed on the computer
  // is no backup of it) and the written file as read back from the device.
  const std::optional<TransferCheck> check = mIO->transferFileChecked(mp, object, reporter, error);
  if (!check) return std::nullopt;
  if (check->sourceSize != entry.size || check->sourceMd5 != entry.md5 || check->copySize != entry.size ||
      check->copyMd5 != entry.md5) {
    // What was written is not the file: it goes, the copy stays.
    DLOG_ERROR("The restored file {} ({} bytes, {} read back; copy {} bytes, {}) is not the recorded one ({} bytes, {})",
               entry.path, check->copySize, check->copyMd5, check->sourceSize, check->sourceMd5, entry.size, entry.md5);
    mIO->deleteFileInternal(mp, entry.path, nullptr);
    if (error) *error = mismatch(QStringLiteral("The restored file"), entry.path);
    return std::nullopt;
  }
  return *copy;
}

bool DeviceFileBackup::restoreToDevice(const MountPointPtr& mp, const Progress& progress, Error* error) {
  std::lock_guard folderGuard(folderLock());
  if (!QFileInfo::exists(mFolder)) return true;  // put back already
  QStringList failed;
  QStringList restored;  // the entries' paths
  QStringList copies;    // of the restored entries, once they are no longer needed
  Error firstError;
  quint64 done = 0;
  for (const Entry& entry : entries()) {
    Error fileError;
    if (const std::optional<QString> copy = restoreOne(mp, entry, done, progress, &fileError)) {
      restored.append(entry.path);
      if (!copy->isEmpty()) copies.append(*copy);
    } else {
      DLOG_ERROR("Could not restore {}: {}; its copy stays in {}", entry.path, fileError.localizedDescription(), mFolder);
      failed.append(entry.path);
      if (firstError.domain().isEmpty()) firstError = fileError;
    }
    done += entry.size;
    if (progress) progress(done);
  }
  // The restored files reach the device's medium (all in one flush) before any copy goes.
  if (Error flushError; !restored.isEmpty() && !mIO->flushInternal(mp, &flushError)) {
    DLOG_ERROR("Could not flush the restored files to the device: {}; their copies stay in {}",
               flushError.localizedDescription(), mFolder);
    failed = restored + failed;
    copies.clear();
    if (firstError.domain().isEmpty()) firstError = flushError;
  }
  for (const QString& copy : copies) QFile::remove(copy);
  {
    std::lock_guard lock(mMutex);
    mUnrestored = failed;
  }
  if (!failed.isEmpty()) {
    if (error) {
      *error = vastelError(kVastelRestoreIncompleteError,
                           QStringLiteral("%1 backed-up files could not be put back on the device and stay in %2: %3")
                               .arg(failed.size())
                               .arg(mFolder, failed.join(QStringLiteral(", "))));
      error->setUnderlyingError(firstError);
    }
    return false;
  }
  if (!QDir(mFolder).removeRecursively()) {
    DLOG_WARN("Failed to remove backup directory: {}", mFolder);
  }
  QDir().rmdir(QFileInfo(mFolder).path());  // the backups folder too, once it is empty
  std::lock_guard lock(mMutex);
  mHasRecord = false;
  return true;
}
