#include "service/pellamService/updates/firmware/DeviceFileBackup.h"

#include "DeviceLib/DeviceIO/ComputerFiles.h"
#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "UtilLib/SafeMethods.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/VastelErrors.h"
#include "service/pellamService/updates/firmware/FirmwarePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <map>
#include <numeric>
#include <thread>
#include <vector>

namespace {

// The bytes of the files done so far and of those under way, reported as one growing sum.
class SharedProgress {
 public:
  explicit SharedProgress(const DeviceFileBackup::Progress& progress) : mProgress(progress) {}
  void add(quint64 bytes) {
    std::lock_guard lock(mMutex);
    mDone += bytes;
    if (mProgress) mProgress(mDone);
  }

 private:
  const DeviceFileBackup::Progress& mProgress;
  std::mutex mMutex;
  quint64 mDone = 0;
};

// One file's transfer, reported into the shared sum.
class FileProgress : public ProgressDelegate {
 public:
  explicit FileProgress(SharedProgress& shared) : mShared(shared) {}
  void transferProgressSent(quint64 sent, quint64, double) override { reach(sent); }
  // The file is done (or given up): all its bytes count.
  void reach(quint64 bytes) {
    if (bytes <= mReported) return;
    mShared.add(bytes - mReported);
    mReported = bytes;
  }

 private:
  SharedProgress& mShared;
  quint64 mReported = 0;
};

// Runs `work` for every index on `lanes` threads (the calling one among them), the largest files
// first when there is more than one lane, else in order; `work` is told its lane (0 up to the
// lanes used, less one). No index is taken once a `work` answered false. `laneDone`, when given,
// runs on each lane's thread once that lane finds no index left to take (while the others may
// still work).
void forEachFile(const QList<quint64>& sizes, int lanes, const std::function<bool(qsizetype, int)>& work,
                 const std::function<void(int)>& laneDone = {}) {
  QList<qsizetype> order(sizes.size());
  std::iota(order.begin(), order.end(), 0);
  if (lanes > 1)
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return sizes[a] > sizes[b]; });
  std::atomic<qsizetype> next{0};
  std::atomic<bool> stop{false};
  const auto lane = [&](int number) {
    for (qsizetype at = next++; !stop && at < order.size(); at = next++) {
      if (!work(order[at], number)) stop = true;
    }
    if (laneDone) laneDone(number);
  };
  const int used = int(std::clamp<qsizetype>(order.size(), 1, std::max(lanes, 1)));
  std::vector<std::thread> others;
  for (int i = 1; i < used; ++i) others.emplace_back(lane, i);
  lane(0);
  for (std::thread& other : others) other.join();
}

Error mismatch(const QString& what, const QString& path) {
  return vastelError(kVastelBackupMismatchError, QStringLiteral("%1 %2 does not match its original").arg(what, path));
}

Error unsafe(const QString& path) {
  return vastelError(kVastelUnsafePathError, QStringLiteral("Refusing the device path \"%1\"").arg(path));
}

using computer_files::regularFileSize;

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
  const QString base =
      backupsFolder(unitID) + QLatin1Char('/') + now.toLocalTime().toString(QStringLiteral("yyyyMMdd-HH.mm.ss"));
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
  Error error;
  const auto record = platform::PropertyList::readDictionary(path, &error);
  if (!record) {
    DLOG_ERROR("Unreadable pending-restore record {}: {}", path, error.localizedDescription());
    return std::nullopt;
  }
  QList<Entry> entries;
  for (const QVariant& value : record->value(kFilesKey).toList()) {
    const QVariantMap file = value.toMap();
    entries.append(
        Entry{file.value(kPathKey).toString(), file.value(kSizeKey).toULongLong(), file.value(kMd5Key).toString()});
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

DeviceFileBackup::DeviceFileBackup(QString folder, DeviceAgentSource agents)
    : mFolder(QDir::cleanPath(folder)), mAgents(std::move(agents)) {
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
  if (!safelyCreateDirectoryAtPath(mFolder)) {
    if (error) *error = computer_files::posixError(EACCES, mFolder);
    return false;
  }
  auto root = VolumeRoot::open(mFolder, error);
  if (!root) return false;
  // Every path is checked, and its folder made, before anything is copied.
  QStringList destinations;
  QList<quint64> sizes;
  for (const BasicFileInfo& file : files) {
    const std::optional<QString> destination = firmware_paths::joinUnder(mFolder, file.path());
    if (!destination || file.path().compare(QLatin1String(kRecordName), Qt::CaseInsensitive) == 0) {
      if (error) *error = unsafe(file.path());
      return false;
    }
    const QString parent = QFileInfo(*destination).path();
    if (parent != mFolder) {
      if (Error failure; !root->openFolder(QDir(mFolder).relativeFilePath(parent), true, &failure)) {
        DLOG_ERROR("Failed to create directory {}: {}", parent, failure.localizedDescription());
        failure.assignTo(error);
        return false;
      }
    }
    destinations.append(*destination);
    sizes.append(file.size());
  }
  SharedProgress shared(progress);
  QList<std::optional<Entry>> copied(files.size());
  // Each copy's data goes to the disk as soon as the copy is checked, while the next ones are
  // copied (not the whole file system's unwritten data, as a syncfs would).
  computer_files::Flusher flusher;
  std::mutex failureMutex;
  qsizetype firstFailed = files.size();
  Error firstError;
  forEachFile(sizes, agentFor(mp)->parallelTransfers(), [&](qsizetype i, int) {
    const BasicFileInfo& file = files[i];
    const auto reporter = std::make_shared<FileProgress>(shared);
    Error fileError;
    copied[i] = copyOne(mp, file.path(), destinations[i], reporter, &fileError);
    reporter->reach(copied[i] ? copied[i]->size : file.size());
    if (copied[i]) {
      flusher.addFile(destinations[i]);
      return true;
    }
    std::lock_guard lock(failureMutex);
    if (i < firstFailed) {
      firstFailed = i;
      firstError = fileError;
    }
    return false;
  });
  {
    std::lock_guard lock(mMutex);
    for (const std::optional<Entry>& entry : copied) {
      if (entry) mEntries.append(*entry);
    }
  }
  if (firstFailed < files.size()) {
    if (error) *error = firstError;
    return false;
  }
  // Then the entries of the folders that name the copies (all of them renamed into place by now),
  // every folder from a copy's own up to the device folder.
  const QString backups = QFileInfo(mFolder).path();
  QSet<QString> folders{mFolder, backups, QFileInfo(backups).path()};
  for (const QString& destination : destinations) {
    for (QString folder = QFileInfo(destination).path(); folder.size() > mFolder.size() && !folders.contains(folder);
         folder = QFileInfo(folder).path())
      folders.insert(folder);
  }
  for (const QString& folder : folders) flusher.addFolder(folder);
  return flusher.finish(error);
}

std::optional<DeviceFileBackup::Entry> DeviceFileBackup::copyOne(const MountPointPtr& mp, const QString& path,
                                                                 const QString& destination,
                                                                 const ProgressPtr& progress, Error* error) {
  const TransferObject object = TransferObject::transferObjectWithSource(path, destination, kStorageLocationInternal,
                                                                         TransferObject::kDirectionFromDevice);
  // The copy must equal the device file (size and MD5 of the device file as read and of the
  // copy as read back) and be on the disk (for all copies at the end) before the device file
  // may go.
  const std::optional<TransferCheck> check = agentFor(mp)->transferFileChecked(object, progress, error);
  if (!check) return std::nullopt;
  const std::optional<quint64> copySize = regularFileSize(destination);
  if (!copySize || *copySize != check->copySize || check->copySize != check->sourceSize ||
      check->copyMd5 != check->sourceMd5) {
    DLOG_ERROR("The copy of {} ({} bytes, {} read back) differs from the device file ({} bytes, {})", path,
               copySize.value_or(0), check->copyMd5, check->sourceSize, check->sourceMd5);
    if (error) *error = mismatch(QStringLiteral("The copy of"), path);
    return std::nullopt;
  }
  return Entry{path, *copySize, check->copyMd5};
}

bool DeviceFileBackup::writeRecord(Error* error) {
  QVariantList files;
  for (const Entry& entry : entries()) {
    files.append(QVariantMap{{kPathKey, entry.path}, {kSizeKey, entry.size}, {kMd5Key, entry.md5}});
  }
  const QString path = mFolder + QLatin1Char('/') + QLatin1String(kRecordName);
  if (!platform::PropertyList::write(path, QVariantMap{{kFilesKey, files}}, false, error)) return false;
  if (!computer_files::syncFile(path, true, error)) return false;
  std::lock_guard lock(mMutex);
  mHasRecord = true;
  return true;
}

bool DeviceFileBackup::removeFromDevice(const MountPointPtr& mp, const std::function<bool()>& stop, Error* error) {
  std::lock_guard folderGuard(folderLock());
  if (!writeRecord(error)) return false;
  // On the copy's lanes (the largest file on one, the rest on another): the record names every
  // file, so the order of the deletions does not matter to a restore.
  const QList<Entry> all = entries();
  QList<quint64> sizes;
  for (const Entry& entry : all) sizes.append(entry.size);
  std::mutex failureMutex;
  qsizetype firstFailed = all.size();
  Error firstError;
  forEachFile(sizes, agentFor(mp)->parallelTransfers(), [&](qsizetype i, int) {
    if (stop && stop()) return false;
    Error failure;
    if (agentFor(mp)->deleteFileInternal(all[i].path, &failure)) return true;
    DLOG_ERROR("Could not delete the backed-up file {} from the device", all[i].path);
    std::lock_guard lock(failureMutex);
    if (i < firstFailed) {
      firstFailed = i;
      firstError = failure;
    }
    return false;
  });
  if (firstFailed == all.size()) return true;
  if (error) *error = firstError;
  return false;
}

// ---- Restore ----

bool DeviceFileBackup::onDeviceAsRecorded(const MountPointPtr& mp, const Entry& entry) {
  if (!agentFor(mp)->fileExistsInternal(entry.path)) return false;
  Error ignored;
  if (agentFor(mp)->fileSizeInternal(entry.path, &ignored) != entry.size) return false;
  const auto digest = agentFor(mp)->md5Internal(entry.path, &ignored);
  return digest && *digest == entry.md5;
}

std::optional<QString> DeviceFileBackup::restoreOne(const MountPointPtr& mp, const Entry& entry,
                                                    const ProgressPtr& progress, Error* error) {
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
  const TransferObject object = TransferObject::transferObjectWithSource(*copy, entry.path, kStorageLocationInternal);
  // Both sides must be the recorded file: the copy as read (a copy that changed on the computer
  // is no backup of it) and the written file as read back from the device.
  const std::optional<TransferCheck> check = agentFor(mp)->transferFileChecked(object, progress, error);
  if (!check) return std::nullopt;
  if (check->sourceSize != entry.size || check->sourceMd5 != entry.md5 || check->copySize != entry.size ||
      check->copyMd5 != entry.md5) {
    // What was written is not the file: it goes, the copy stays.
    DLOG_ERROR(
        "The restored file {} ({} bytes, {} read back; copy {} bytes, {}) is not the recorded one ({} bytes, {})",
        entry.path, check->copySize, check->copyMd5, check->sourceSize, check->sourceMd5, entry.size, entry.md5);
    agentFor(mp)->deleteFileInternal(entry.path, nullptr);
    if (error) *error = mismatch(QStringLiteral("The restored file"), entry.path);
    return std::nullopt;
  }
  return *copy;
}

bool DeviceFileBackup::restoreToDevice(const MountPointPtr& mp, const Progress& progress, Error* error) {
  std::lock_guard folderGuard(folderLock());
  if (!QFileInfo::exists(mFolder)) return true;  // put back already
  const QList<Entry> all = entries();
  QList<quint64> sizes;
  for (const Entry& entry : all) sizes.append(entry.size);
  SharedProgress shared(progress);
  QList<std::optional<QString>> copyOf(all.size());  // of each restored entry ("" when gone already)
  QList<Error> errors(all.size());
  // The restored files reach the device's medium before their copies go: each lane flushes the
  // files it put back once it has no more to take, then removes their copies, so the small files
  // are flushed, and their copies gone, while the largest one is still written.
  const int lanes = agentFor(mp)->parallelTransfers();
  std::vector<QList<qsizetype>> restoredOn(size_t(std::max(lanes, 1)));
  std::vector<std::optional<Error>> flushErrorOn(restoredOn.size());
  forEachFile(
      sizes, lanes,
      [&](qsizetype i, int lane) {
        const auto reporter = std::make_shared<FileProgress>(shared);
        copyOf[i] = restoreOne(mp, all[i], reporter, &errors[i]);
        reporter->reach(all[i].size);
        if (copyOf[i]) restoredOn[size_t(lane)].append(i);
        return true;  // each file goes back on its own
      },
      [&](int lane) {
        const QList<qsizetype>& restored = restoredOn[size_t(lane)];
        if (restored.isEmpty()) return;
        QStringList paths;
        for (const qsizetype i : restored) paths.append(all[i].path);
        if (Error flushError; !agentFor(mp)->flushInternal(paths, &flushError)) {
          // What this lane wrote may not be on the medium: its copies stay.
          DLOG_ERROR("Could not flush the restored files to the device: {}; their copies stay in {}",
                     flushError.localizedDescription(), mFolder);
          flushErrorOn[size_t(lane)] = flushError;
          return;
        }
        for (const qsizetype i : restored) {
          if (!copyOf[i]->isEmpty()) safelyRemoveItemAtPath(*copyOf[i]);
        }
      });
  QSet<qsizetype> unflushed;
  for (size_t lane = 0; lane < restoredOn.size(); ++lane) {
    if (flushErrorOn[lane]) unflushed.unite(QSet<qsizetype>(restoredOn[lane].begin(), restoredOn[lane].end()));
  }
  QStringList failed;
  Error firstError;
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (copyOf[i] && !unflushed.contains(i)) continue;  // back on the medium, its copy gone
    if (!copyOf[i]) {
      DLOG_ERROR("Could not restore {}: {}; its copy stays in {}", all[i].path, errors[i].localizedDescription(),
                 mFolder);
      if (firstError.domain().isEmpty()) firstError = errors[i];
    }
    failed.append(all[i].path);
  }
  const auto flushFailed = std::find_if(flushErrorOn.begin(), flushErrorOn.end(),
                                        [](const std::optional<Error>& e) { return e.has_value(); });
  if (flushFailed != flushErrorOn.end() && firstError.domain().isEmpty()) firstError = **flushFailed;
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
  if (!safelyRemoveItemAtPath(mFolder)) {
    DLOG_WARN("Failed to remove backup directory: {}", mFolder);
  }
  QDir().rmdir(QFileInfo(mFolder).path());  // the backups folder too, once it is empty
  std::lock_guard lock(mMutex);
  mHasRecord = false;
  return true;
}

DeviceAgentPtr DeviceFileBackup::agentFor(const MountPointPtr& mp) const {
  DeviceAgentPtr agent = mAgents ? mAgents(mp) : nullptr;
  return agent ? agent : DeviceIO::sharedInstance().agentFor(mp);
}
