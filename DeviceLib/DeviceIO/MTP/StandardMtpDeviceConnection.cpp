#include "DeviceLib/DeviceDataTypes/XMLReader.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceConnection.h"
#include "DeviceLib/DeviceIO/MTP/MtpErrors.h"
#include "platform/Log.h"
#include "platform/WholeFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace {

const QString kDescriptionPath = QStringLiteral("Dodoze/DodozeDevice.xml");
// The most a whole-file read takes into memory.
constexpr quint64 kMaxReadIntoMemory = 512ull << 20;

// "1.12" against "1.9": component by component as numbers.
int compareVersions(const QString& a, const QString& b) {
  const QStringList left = a.split(QLatin1Char('.')), right = b.split(QLatin1Char('.'));
  for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
    const int x = i < left.size() ? left[i].toInt() : 0, y = i < right.size() ? right[i].toInt() : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

QString lastComponent(const QString& path) { return path.section(QLatin1Char('/'), -1); }
QString parentOf(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

quint64 locationBit(quint64 location) { return location == 1 || location == 2 || location == 4 ? location : 0; }

}  // namespace

MtpDeviceConnection::~MtpDeviceConnection() = default;

// ---- Opening ----

std::shared_ptr<StandardMtpDeviceConnection> StandardMtpDeviceConnection::initWithMountPoint(
    std::shared_ptr<MtpMountPoint> mountPoint, std::unique_ptr<mtp::Device> device) {
  if (!mountPoint || !device) return nullptr;
  std::shared_ptr<StandardMtpDeviceConnection> connection(new StandardMtpDeviceConnection());
  connection->mMountPoint = std::move(mountPoint);
  connection->mDevice = std::move(device);
  std::lock_guard lock(connection->mLock);
  if (!connection->open()) return nullptr;  // the session closes with the connection
  return connection;
}

StandardMtpDeviceConnection::~StandardMtpDeviceConnection() { close(); }

bool StandardMtpDeviceConnection::open() {
  // The internal storage holds the description file: the first fixed storage until one is found.
  for (const mtp::Storage& storage : mDevice->Storages()) {
    if (storage.type == ptp::storage::FixedRam && !mInternalRoot) mInternalRoot = rootFor(storage);
  }
  Error error;
  const std::optional<QByteArray> xml = readDodozeDeviceXml(&error);
  if (!xml) {
    DLOG_ERROR("Failed to read DodozeDevice.xml from MTP command. {}", error);
    return false;
  }
  mDodozeDeviceXml = *xml;
  const DeviceXmlDocumentPtr document = DeviceXmlDocument::parse(*xml, &error);
  if (!document) {
    DLOG_ERROR("Failed to create StandardMtpDeviceConnection. DodozeDevice.xml is malformed: {}", error);
    return false;
  }
  XMLReader reader(document, std::nullopt, kMountTypeMTP);
  if (!reader.getUnitID(&mUnitID, nullptr)) {
    DLOG_ERROR("Failed to create StandardMtpDeviceConnection. Failed to read unit ID.");
    return false;
  }
  if (!reader.getModel(&mModel, nullptr)) {
    DLOG_ERROR("Failed to create StandardMtpDeviceConnection. Failed to read device model.");
    return false;
  }
  if (!reader.getSoftwarePartNumber(&mSoftwarePartNumber, nullptr)) {
    DLOG_ERROR("Failed to create StandardMtpDeviceConnection. Failed to read software part number.");
    return false;
  }
  const QString version = getMtpVersion();
  mSupportsProtectedFileDelete = !version.isEmpty() && compareVersions(version, kDodozeDeleteOpCodeVersion) >= 0;
  mMediaVolumeString = document->firstText(QStringLiteral(".//Extensions/*[local-name()='MediaStorageDesc']"));
  mDataTypes = XMLReader::getSupportedDataTypesFromtXml(*document, kMountTypeMTP, nullptr);
  mMountPoint->setExternalStorageLocations(reader.getExternalStorageLocations(nullptr));

  // The internal root: the first fixed storage that holds the description file.
  for (const mtp::Storage& storage : mDevice->Storages()) {
    if (storage.type != ptp::storage::FixedRam) continue;
    mInternalRoot = rootFor(storage);
    if (nodeExists(kDescriptionPath, kStorageLocationInternal, kMtpNodeFile)) break;
  }
  const MtpStorageDictionary storages = getStorageDictionary();
  mShouldCache = MtpDeviceUtilities::checkLocalCacheForUnitId(mUnitID, storages);
  const QString database = dumpMtpObjectDatabase();
  if (!database.isEmpty()) {
    const auto roots =
        MtpDeviceUtilities::constructMtpCacheForDevice(mUnitID, database, storages, getSupportedMediaTypes());
    for (const auto& root : roots) MtpDeviceUtilities::archiveRootForUnitId(mUnitID, *root);
    QFile::remove(database);
    mObjectDbPath = database;
  }
  if (mInternalRoot) {
    if (auto cached = MtpDeviceUtilities::unarchiveRootForUnitId(mUnitID, mInternalRoot->storageId()))
      mInternalRoot = cached;
  }
  if (const auto sd = findSDCardVolume()) {
    if (auto cached = MtpDeviceUtilities::unarchiveRootForUnitId(mUnitID, sd->storageId())) {
      mSdRoot = mInternalRoot && cached->storageId() == mInternalRoot->storageId() ? mInternalRoot : cached;
      mSdInitialized = true;
    }
  }
  if (const auto media = findMediaVolume()) {
    if (mInternalRoot && media->storageId() == mInternalRoot->storageId()) {
      mMediaRoot = mInternalRoot;
      mMediaInitialized = true;
    } else if (auto cached = MtpDeviceUtilities::unarchiveRootForUnitId(mUnitID, media->storageId())) {
      mMediaRoot = mSdRoot && cached->storageId() == mSdRoot->storageId() ? mSdRoot : cached;
      mMediaInitialized = true;
    }
  }
  return true;
}

void StandardMtpDeviceConnection::close() {
  std::lock_guard lock(mLock);
  mDevice.reset();
}

// ---- Storages ----

std::shared_ptr<MtpFolder> StandardMtpDeviceConnection::rootFor(const mtp::Storage& storage) const {
  // One tree per storage: a storage that serves two locations answers both from the same root.
  for (const auto& root : {mInternalRoot, mSdRoot, mMediaRoot})
    if (root && root->storageId() == storage.id) return root;
  return MtpFolder::initWithName(QString::fromStdString(storage.description), 0, storage.id, QString());
}

const mtp::Storage* StandardMtpDeviceConnection::storageWithId(quint32 id) const {
  if (!mDevice) return nullptr;
  for (const mtp::Storage& storage : mDevice->Storages())
    if (storage.id == id) return &storage;
  return nullptr;
}

MtpStorageDictionary StandardMtpDeviceConnection::getStorageDictionary() const {
  MtpStorageDictionary out;
  if (!mDevice) return out;
  for (const mtp::Storage& storage : mDevice->Storages())
    out.insert(QString::fromStdString(storage.description), storage.id);
  return out;
}

std::shared_ptr<MtpFolder> StandardMtpDeviceConnection::findSDCardVolume() {
  if (!mDevice || mDevice->Storages().empty()) return nullptr;
  if (const auto locations = mMountPoint->externalStorageLocations()) {
    const auto map = locations->constFind(QStringLiteral("Map"));
    if (map != locations->constEnd()) {
      for (const mtp::Storage& storage : mDevice->Storages()) {
        if (storage.type == ptp::storage::RemovableRam && QString::fromStdString(storage.description) == map->mtpId())
          return rootFor(storage);
      }
    }
  }
  for (const mtp::Storage& storage : mDevice->Storages())
    if (storage.type == ptp::storage::RemovableRam) return rootFor(storage);
  return nullptr;
}

std::shared_ptr<MtpFolder> StandardMtpDeviceConnection::findMediaVolume() {
  if (!mDevice || mDevice->Storages().empty()) return nullptr;
  for (const mtp::Storage& storage : mDevice->Storages())
    if (QString::fromStdString(storage.description) == mMediaVolumeString) return rootFor(storage);
  return rootFor(mDevice->Storages().front());
}

std::shared_ptr<MtpFolder> StandardMtpDeviceConnection::sdRoot(Error* error) {
  if (!mDevice) return nullptr;
  mDevice->ClearErrorStack();
  if (mDevice->GetStorage() != 0) {
    MtpDeviceUtilities::createError(*mDevice, error);
    return nullptr;
  }
  if (mSdInitialized && mSdRoot && storageWithId(mSdRoot->storageId())) return mSdRoot;
  mSdRoot = nullptr;
  mSdRoot = findSDCardVolume();
  mSdInitialized = true;
  return mSdRoot;
}

std::shared_ptr<MtpFolder> StandardMtpDeviceConnection::mediaRoot(Error* error) {
  if (!mDevice) return nullptr;
  mDevice->ClearErrorStack();
  if (mDevice->GetStorage() != 0) {
    if (!MtpDeviceUtilities::createError(*mDevice, error))
      Error(QString::fromLatin1(kMtpErrorDomain), kMtpErrorDisconnected).assignTo(error);
    return nullptr;
  }
  if (mMediaInitialized && mMediaRoot && storageWithId(mMediaRoot->storageId())) return mMediaRoot;
  mMediaRoot = nullptr;
  mMediaRoot = findMediaVolume();
  mMediaInitialized = true;
  return mMediaRoot;
}

void StandardMtpDeviceConnection::refreshSD() {
  std::lock_guard lock(mLock);
  mSdInitialized = false;
}

quint64 StandardMtpDeviceConnection::capacity(quint64 location, bool total, Error* error) {
  std::lock_guard lock(mLock);
  if (!mDevice) {
    mtpDisconnectedError().assignTo(error);
    return 0;
  }
  std::shared_ptr<MtpFolder> root;
  if (location == kStorageLocationInternal) {
    // Free space changes with every write: the list is read again.
    mDevice->ClearErrorStack();
    if (mDevice->GetStorage() != 0) {
      MtpDeviceUtilities::createError(*mDevice, error);
      return 0;
    }
    root = mInternalRoot;
  } else if (location == kStorageLocationSD) {
    root = sdRoot(error);
  } else if (location == kStorageLocationMediaStorage) {
    root = mediaRoot(error);
  }
  const mtp::Storage* storage = root ? storageWithId(root->storageId()) : nullptr;
  if (!storage) return 0;
  return total ? storage->maxCapacity : storage->freeSpace;
}

quint64 StandardMtpDeviceConnection::totalInternalCapacity(Error* error) {
  return capacity(kStorageLocationInternal, true, error);
}
quint64 StandardMtpDeviceConnection::totalSDCapacity(Error* error) { return capacity(kStorageLocationSD, true, error); }
quint64 StandardMtpDeviceConnection::totalMediaCapacity(Error* error) {
  return capacity(kStorageLocationMediaStorage, true, error);
}
quint64 StandardMtpDeviceConnection::freeInternalSpace(Error* error) {
  return capacity(kStorageLocationInternal, false, error);
}
quint64 StandardMtpDeviceConnection::freeSDSpace(Error* error) { return capacity(kStorageLocationSD, false, error); }
quint64 StandardMtpDeviceConnection::freeMediaSpace(Error* error) {
  return capacity(kStorageLocationMediaStorage, false, error);
}

// ---- Paths ----

MtpNodePtr StandardMtpDeviceConnection::nodeForPath(const QString& path, quint64 location, bool createDirs,
                                                    Error* error) {
  std::lock_guard lock(mLock);
  if (!mDevice) return nullptr;
  std::shared_ptr<MtpFolder> root;
  if (location == kStorageLocationInternal) root = mInternalRoot;
  else if (location == kStorageLocationSD) root = sdRoot(error);
  else if (location == kStorageLocationMediaStorage) root = mediaRoot(error);
  if (!root) return nullptr;
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty() || trimmed == QLatin1String("/") || trimmed == QLatin1String("\\")) return root;
  QStringList components = trimmed.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (components.isEmpty()) return root;
  const QString last = components.takeLast();
  std::shared_ptr<MtpFolder> folder = root;
  for (const QString& component : std::as_const(components)) {
    Error listing;
    MtpNodePtr child = folder->getSubfolder(component, *mDevice, &listing);
    if (!listing.domain().isEmpty()) {
      listing.assignTo(error);
      return nullptr;
    }
    if (!child && createDirs) {
      Error creating;
      child = folder->createFolder(component, *mDevice, &creating);
      if (!child) {
        (creating.domain().isEmpty()
             ? mtpError(kMtpErrorNotFound,
                        QStringLiteral("Folder not found: %1 - Path not found: %2").arg(component, trimmed))
             : creating)
            .assignTo(error);
        return nullptr;
      }
    }
    if (!child) {
      mtpError(kMtpErrorNotFound, QStringLiteral("Folder not found: %1 - Path not found: %2").arg(component, trimmed))
          .assignTo(error);
      return nullptr;
    }
    folder = std::dynamic_pointer_cast<MtpFolder>(child);
    if (!folder) {
      DLOG_ERROR("Parent node is not a folder for path {}", trimmed);
      mtpError(kMtpErrorNotFound,
               QStringLiteral("Node found but is not a folder: %1 - Path: %2").arg(child->name(), trimmed))
          .assignTo(error);
      return nullptr;
    }
  }
  Error listing;
  MtpNodePtr node = folder->getChild(last, *mDevice, &listing);
  if (!listing.domain().isEmpty()) {
    listing.assignTo(error);
    return nullptr;
  }
  if (!node && createDirs) {
    Error creating;
    node = folder->createFolder(last, *mDevice, &creating);
    if (!node && !creating.domain().isEmpty()) {
      creating.assignTo(error);
      return nullptr;
    }
  }
  if (!node) mtpError(kMtpErrorNotFound, QStringLiteral("File Not Found")).assignTo(error);
  return node;
}

std::optional<QStringList> StandardMtpDeviceConnection::enumerateFolder(const std::shared_ptr<MtpFolder>& folder,
                                                                        const QString& prefix, bool includeFiles,
                                                                        bool recursive, int depth, Error* error) {
  const auto join = [&](const QString& name) { return prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name; };
  QStringList out;
  if (includeFiles) {
    const auto files = folder->getFiles(*mDevice, error);
    if (!files) return std::nullopt;
    for (const MtpNodePtr& file : *files) out.append(join(file->name()));
  }
  const auto subfolders = folder->getSubfolders(*mDevice, error);
  if (!subfolders) return std::nullopt;
  for (const MtpNodePtr& node : *subfolders) {
    const QString path = join(node->name());
    out.append(path);
    if (!recursive || depth >= MtpDeviceUtilities::kMaxTreeDepth) continue;
    if (const auto below =
            enumerateFolder(std::static_pointer_cast<MtpFolder>(node), path, includeFiles, true, depth + 1, error))
      out.append(*below);
  }
  return out;
}

std::optional<QStringList> StandardMtpDeviceConnection::enumerate(const QString& path, quint64 location,
                                                                  bool includeFiles, bool recursive, Error* error) {
  std::lock_guard lock(mLock);
  Error resolving;
  const MtpNodePtr node = nodeForPath(path, location, false, &resolving);
  if (!node) {
    (resolving.domain().isEmpty() || resolving.code() == kMtpErrorNotFound
         ? mtpError(kMtpErrorNotFound, QStringLiteral("Cannot enumerate: file not found"))
         : resolving)
        .assignTo(error);
    return std::nullopt;
  }
  const auto folder = std::dynamic_pointer_cast<MtpFolder>(node);
  if (!folder) {
    mtpError(kMtpErrorWrongNodeType, QStringLiteral("Cannot enumerate: node is a file")).assignTo(error);
    return std::nullopt;
  }
  return enumerateFolder(folder, QString(), includeFiles, recursive, 0, error);
}

bool StandardMtpDeviceConnection::nodeExists(const QString& path, quint64 location, qint64 type) {
  std::lock_guard lock(mLock);
  if (!mDevice) return false;
  const MtpNodePtr node = nodeForPath(path, location, false, nullptr);
  return node && node->nodeType() == type;
}

void StandardMtpDeviceConnection::populateFileAttributesForFile(MtpFile& file) {
  if (const auto record = mDevice->GetFileMetadata(file.itemId())) {
    file.setFileSize(record->size);
    file.setDateCreated(double(record->modified));
    file.setDateModified(double(record->modified));
  }
  mDevice->ClearErrorStack();
}

quint64 StandardMtpDeviceConnection::fileSize(const QString& path, quint64 location, Error* error) {
  std::lock_guard lock(mLock);
  if (!mDevice) {
    mtpDisconnectedError().assignTo(error);
    return 0;
  }
  Error resolving;
  const MtpNodePtr node = nodeForPath(path, location, false, &resolving);
  if (!node) {
    (resolving.domain().isEmpty() ? mtpError(kMtpErrorNotFound, QStringLiteral("File not found")) : resolving)
        .assignTo(error);
    return 0;
  }
  const auto file = std::dynamic_pointer_cast<MtpFile>(node);
  if (!file) {
    mtpError(kMtpErrorWrongNodeType, QStringLiteral("Node is MtpFolder type, must be MtpFile type")).assignTo(error);
    return 0;
  }
  if (file->fileSize() == 0) populateFileAttributesForFile(*file);
  archiveStorageLocationsToDisk(locationBit(location));
  return file->fileSize();
}

QVariantMap StandardMtpDeviceConnection::getFileAttributesAtPath(const QString& path, quint64 location) {
  std::lock_guard lock(mLock);
  if (!mDevice) return {};
  const MtpNodePtr node = nodeForPath(path, location, false, nullptr);
  if (!node) return {};
  if (node->nodeType() == kMtpNodeFolder) return {{kFileTypeAttribute, kFileTypeDirectory}};
  const auto record = mDevice->GetFileMetadata(node->itemId());
  mDevice->ClearErrorStack();
  if (!record) return {};
  const QDateTime modified = QDateTime::fromSecsSinceEpoch(record->modified, QTimeZone::utc());
  return {{kFileSizeAttribute, qulonglong(record->size)},
          {kFileModificationDateAttribute, modified},
          {kFileCreationDateAttribute, modified},
          {kFileTypeAttribute, kFileTypeRegular}};
}

// ---- Deleting ----

bool StandardMtpDeviceConnection::deleteThrough(const std::shared_ptr<MtpFolder>& parent, const QString& name,
                                                Error* error) {
  if (mSupportsProtectedFileDelete) return parent->deleteProtectedChild(name, *mDevice, error);
  if (MtpDeviceUtilities::protectedFileNames().contains(name.toLower()))
    return parent->renameAndDeleteChild(name, *mDevice, error);
  return parent->deleteChild(name, *mDevice, error);
}

bool StandardMtpDeviceConnection::deleteNode(const QString& path, qint64 type, quint64 location, Error* error) {
  std::lock_guard lock(mLock);
  if (!mDevice) {
    mtpDisconnectedError().assignTo(error);
    return false;
  }
  const QString trimmed = path.trimmed();
  if (trimmed.isEmpty() || trimmed == QLatin1String("/")) {
    mtpError(kMtpErrorCannotDeleteRoot, QStringLiteral("Cannot delete root.")).assignTo(error);
    return false;
  }
  Error resolving;
  const MtpNodePtr parentNode = nodeForPath(parentOf(trimmed), location, false, &resolving);
  if (!parentNode) {
    resolving.assignTo(error);
    return resolving.domain().isEmpty();
  }
  const auto parent = std::dynamic_pointer_cast<MtpFolder>(parentNode);
  if (!parent) {
    mtpError(kMtpErrorWrongNodeType, QStringLiteral("parent is not a folder")).assignTo(error);
    return false;
  }
  const QString name = lastComponent(trimmed);
  Error listing;
  const MtpNodePtr child = parent->getChild(name, *mDevice, &listing);
  if (!child) {
    listing.assignTo(error);
    return listing.domain().isEmpty();
  }
  if (child->nodeType() != type) {
    mtpError(kMtpErrorWrongNodeType, QStringLiteral("Cannot delete node; invalid type")).assignTo(error);
    return false;
  }
  if (!deleteThrough(parent, child->name(), error)) return false;
  archiveStorageLocationsToDisk(locationBit(location));
  return true;
}

// ---- Reading ----

std::optional<QByteArray> StandardMtpDeviceConnection::readObject(quint32 itemId, MtpProgressDelegate* progress,
                                                                  Error* error) {
  if (const auto record = mDevice->GetFileMetadata(itemId); record && record->size > kMaxReadIntoMemory) {
    mtpError(kMtpErrorMemoryAllocation, QStringLiteral("%1 is %2 bytes, too large to read into memory")
                                            .arg(QString::fromStdString(record->name))
                                            .arg(record->size))
        .assignTo(error);
    return std::nullopt;
  }
  mDevice->ClearErrorStack();
  QByteArray bytes;
  bool tooLarge = false;
  const ptp::Sink sink = [&](const uint8_t* data, size_t count) {
    if (quint64(bytes.size()) + count > kMaxReadIntoMemory) {
      tooLarge = true;
      return false;
    }
    bytes.append(reinterpret_cast<const char*>(data), qsizetype(count));
    return true;
  };
  mtp::Progress report;
  if (progress) report = [progress](uint64_t sent, uint64_t total) { progress->transferProgress(sent, total); };
  if (mDevice->GetFile(itemId, sink, report) != 0 || tooLarge) {
    if (!MtpDeviceUtilities::createError(*mDevice, error) && tooLarge)
      mtpError(kMtpErrorMemoryAllocation, QStringLiteral("The object is too large to read into memory"))
          .assignTo(error);
    return std::nullopt;
  }
  return bytes;
}

bool StandardMtpDeviceConnection::readObjectToFile(quint32 itemId, const QString& localPath,
                                                   MtpProgressDelegate* progress, Error* error) {
  platform::WholeFile file(localPath);
  Error writeError;
  if (!file.open(&writeError, false)) {
    writeError.assignTo(error);
    return false;
  }
  mDevice->ClearErrorStack();
  bool written = true;
  const ptp::Sink sink = [&](const uint8_t* data, size_t count) {
    written = file.write(reinterpret_cast<const char*>(data), qint64(count), &writeError);
    return written;
  };
  mtp::Progress report;
  if (progress) report = [progress](uint64_t sent, uint64_t total) { progress->transferProgress(sent, total); };
  if (mDevice->GetFile(itemId, sink, report) != 0) {
    file.cancel();
    if (!written) writeError.assignTo(error);
    else MtpDeviceUtilities::createError(*mDevice, error);
    return false;
  }
  if (!file.commit(&writeError)) {
    writeError.assignTo(error);
    return false;
  }
  return true;
}

quint32 StandardMtpDeviceConnection::fileToRead(const QString& path, quint64 location, Error* error) {
  if (!mDevice) {
    mtpDisconnectedError().assignTo(error);
    return 0;
  }
  const MtpNodePtr node = nodeForPath(path, location, false, error);
  if (!node) return 0;
  if (node->nodeType() != kMtpNodeFile) {
    mtpError(kMtpErrorWrongNodeType, QStringLiteral("Cannot read file; node is a folder")).assignTo(error);
    return 0;
  }
  return node->itemId();
}

std::optional<QByteArray> StandardMtpDeviceConnection::readFile(const QString& path, quint64 location, Error* error) {
  std::lock_guard lock(mLock);
  const quint32 itemId = fileToRead(path, location, error);
  if (itemId == 0) return std::nullopt;
  return readObject(itemId, nullptr, error);
}

std::optional<QString> StandardMtpDeviceConnection::md5(const QString& path, quint64 location, Error* error) {
  std::lock_guard lock(mLock);
  const quint32 itemId = fileToRead(path, location, error);
  if (itemId == 0) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Md5);
  mDevice->ClearErrorStack();
  const ptp::Sink sink = [&](const uint8_t* data, size_t count) {
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(count)));
    return true;
  };
  if (mDevice->GetFile(itemId, sink, {}) != 0) {
    MtpDeviceUtilities::createError(*mDevice, error);
    return std::nullopt;
  }
  return QString::fromLatin1(hash.result().toHex());
}

quint32 StandardMtpDeviceConnection::getFileIdFromInternalStoragePath(const QString& path, Error* error) {
  const QString folderName = path.section(QLatin1Char('/'), 0, 0);
  const QString fileName = path.section(QLatin1Char('/'), 1);
  for (const mtp::Storage& storage : mDevice->Storages()) {
    if (storage.type != ptp::storage::FixedRam) continue;
    for (const mtp::File& folder : mDevice->GetFilesAndFolders(storage.id, ptp::kRootParent)) {
      if (folder.kind() != mtp::FileKind::Folder ||
          QString::fromStdString(folder.name).compare(folderName, Qt::CaseInsensitive) != 0)
        continue;
      for (const mtp::File& file : mDevice->GetFilesAndFolders(storage.id, folder.itemId)) {
        if (QString::fromStdString(file.name).compare(fileName, Qt::CaseInsensitive) == 0) {
          mDevice->ClearErrorStack();
          return file.itemId;
        }
      }
      break;
    }
  }
  mDevice->ClearErrorStack();
  mtpError(kMtpErrorNotFound, QStringLiteral("Could not find %1").arg(path)).assignTo(error);
  return 0;
}

std::optional<QByteArray> StandardMtpDeviceConnection::readDodozeDeviceXml(Error* error) {
  std::lock_guard lock(mLock);
  if (!mDevice) {
    mtpDisconnectedError().assignTo(error);
    return std::nullopt;
  }
  const quint32 itemId = getFileIdFromInternalStoragePath(kDescriptionPath, error);
  if (itemId == 0) return std::nullopt;
  return readObject(itemId, nullptr, error);
}

QString StandardMtpDeviceConnection::dumpMtpObjectDatabase() {
  if (!mInternalRoot) return {};
  const MtpNodePtr node = mInternalRoot->getChild(kMtpObjectDatabaseName, *mDevice, nullptr);
  if (!node || node->nodeType() != kMtpNodeFile) return {};
  const QString destination = MtpDeviceUtilities::deviceCachePath(mUnitID) + QLatin1Char('/') + kMtpObjectDatabaseName;
  QFile::remove(destination);
  Error error;
  if (!readObjectToFile(node->itemId(), destination, nullptr, &error)) {
    DLOG_WARN("Could not copy the device's object database: {}", error);
    return {};
  }
  // The device's copy goes only once ours is whole and reads as a database.
  QString why;
  const auto record = mDevice->GetFileMetadata(node->itemId());
  mDevice->ClearErrorStack();
  if (!record || quint64(QFileInfo(destination).size()) != record->size ||
      !MtpDeviceUtilities::checkObjectDatabase(destination, &why)) {
    DLOG_WARN("The device's object database did not copy whole or does not read ({}); the device keeps it",
              why.isEmpty() ? QStringLiteral("its size differs") : why);
    QFile::remove(destination);
    return {};
  }
  deleteNode(kMtpObjectDatabaseName, kMtpNodeFile, kStorageLocationInternal, nullptr);
  return destination;
}

// ---- Transfers ----

quint64 StandardMtpDeviceConnection::sourceSize(const TransferObject& object) {
  if (object.type() == TransferObject::kTypeDataWrite) return quint64(object.sourceData().size());
  if (object.direction() == TransferObject::kDirectionToDevice) {
    const QFileInfo info(object.sourcePath());
    const quint64 size = info.exists() ? quint64(info.size()) : 0;
    return object.sourceOffset() < size ? size - object.sourceOffset() : 0;
  }
  return fileSize(object.sourcePath(), object.location(), nullptr);
}

bool StandardMtpDeviceConnection::transferFromDevice(const TransferObject& object, MtpProgressDelegate& progress,
                                                     Error* error) {
  if (object.sourceOffset() != 0) {
    Error::posix(EINVAL, object.sourcePath()).assignTo(error);
    return false;
  }
  Error resolving;
  const MtpNodePtr node = nodeForPath(object.sourcePath(), object.location(), false, &resolving);
  if (!node && resolving.code() != kMtpErrorNotFound && !resolving.domain().isEmpty()) {
    resolving.assignTo(error);
    return false;
  }
  if (!node || node->nodeType() != kMtpNodeFile) {
    mtpError(kMtpErrorWrongNodeType, QStringLiteral("Cannot read from a folder.")).assignTo(error);
    return false;
  }
  const QString destination = object.destinationPath();
  const QString folder = QFileInfo(destination).absolutePath();
  if (!QDir().mkpath(folder)) {
    Error::posix(EACCES, folder).assignTo(error);
    return false;
  }
  return readObjectToFile(node->itemId(), destination, &progress, error);
}

bool StandardMtpDeviceConnection::transferToDevice(const TransferObject& object, MtpProgressDelegate& progress,
                                                   Error* error) {
  const QString destination = object.destinationPath().trimmed();
  const QString name = lastComponent(destination);
  if (!isUsableObjectName(name)) {
    mtpError(kMtpErrorNotFound, QStringLiteral("File Not Found")).assignTo(error);
    return false;
  }
  const MtpNodePtr parentNode = nodeForPath(parentOf(destination), object.location(), true, error);
  if (!parentNode) return false;
  const auto parent = std::dynamic_pointer_cast<MtpFolder>(parentNode);
  if (!parent) {
    mtpError(kMtpErrorWrongNodeType, QStringLiteral("parent is not a folder")).assignTo(error);
    return false;
  }
  Error listing;
  const MtpNodePtr existing = parent->getChild(name, *mDevice, &listing);
  if (!listing.domain().isEmpty()) {
    listing.assignTo(error);
    return false;
  }
  if (existing && existing->nodeType() == kMtpNodeFolder) {
    mtpError(kMtpErrorWrongNodeType, QStringLiteral("Node type is folder, expected file.")).assignTo(error);
    return false;
  }
  const std::optional<QVariantMap> extended =
      object.extendedInformation().isEmpty() ? std::nullopt : std::optional<QVariantMap>(object.extendedInformation());
  // A file already there is replaced only once the new one is whole on the device: it goes under
  // a name of its own first, then the old file is deleted and the new one takes its name.
  // The name keeps its extension, so the device files the object under the same format.
  const QString sent =
      existing ? QStringLiteral("~%1~%2").arg(QString::number(quint32(QDateTime::currentMSecsSinceEpoch()), 16), name)
               : name;
  const bool written = object.type() == TransferObject::kTypeDataWrite
                           ? parent->writeData(object.sourceData(), sent, extended, *mDevice,
                                               mSupportsProtectedFileDelete, &progress, error)
                           : parent->writeFile(object.sourcePath(), object.sourceOffset(), sent, extended, *mDevice,
                                               mSupportsProtectedFileDelete, &progress, error);
  if (!written) return false;
  if (!existing) return true;
  Error replacing;
  if (!deleteThrough(parent, existing->name(), &replacing)) {
    DLOG_ERROR("Failed to delete existing file before transfer: {}", destination);
    deleteThrough(parent, sent, nullptr);  // the old file stays as it was
    replacing.assignTo(error);
    return false;
  }
  return parent->renameChild(sent, name, *mDevice, error);
}

bool StandardMtpDeviceConnection::transferFiles(const QList<TransferObject>& objects, const ProgressPtr& progress,
                                                Error* error) {
  std::lock_guard lock(mLock);
  if (!mDevice) {
    mtpDisconnectedError().assignTo(error);
    return false;
  }
  quint64 total = 0;
  for (const TransferObject& object : objects) total += sourceSize(object);
  MtpProgressDelegate delegate(progress);
  delegate.setTotalTransferSize(total);
  quint64 written = 0;
  for (const TransferObject& object : objects) {
    const bool ok = object.direction() == TransferObject::kDirectionFromDevice
                        ? transferFromDevice(object, delegate, error)
                        : transferToDevice(object, delegate, error);
    if (!ok) return false;
    if (object.direction() == TransferObject::kDirectionToDevice) written |= locationBit(object.location());
  }
  archiveStorageLocationsToDisk(written);
  return true;
}

// ---- Media folders, clock, version, cache ----

QString StandardMtpDeviceConnection::getInputPathForDataType(const QString& dataType) const {
  const auto it = mDataTypes.constFind(dataType);
  if (it == mDataTypes.constEnd()) return {};
  const auto input = it->firstInput();
  return input ? input->filePath() : QString();
}

QString StandardMtpDeviceConnection::getMediaTracksPath() { return getInputPathForDataType(kMediaDataType); }
QString StandardMtpDeviceConnection::getMediaPodcastsPath() { return getInputPathForDataType(kPodcastDataType); }
QString StandardMtpDeviceConnection::getMediaAudiobooksPath() { return getInputPathForDataType(kAudioBookDataType); }
QString StandardMtpDeviceConnection::getMediaPlaylistsPath() { return getInputPathForDataType(kPlaylistDataType); }

MtpMediaTypes StandardMtpDeviceConnection::getSupportedMediaTypes() const {
  MtpMediaTypes types;
  const auto add = [&](const QString& dataType, QSet<QString>& into) {
    const auto it = mDataTypes.constFind(dataType);
    if (it == mDataTypes.constEnd()) return;
    for (const DeviceDataType& file : it->files()) into.insert(file.fileExtension().toLower());
  };
  for (const QString& type : {kMediaDataType, kPodcastDataType, kAudioBookDataType}) add(type, types.media);
  add(kPlaylistDataType, types.playlists);
  return types;
}

bool StandardMtpDeviceConnection::setUTCTimeWithLocalOffset() {
  std::lock_guard lock(mLock);
  if (!mDevice) return false;
  const QDateTime now = QDateTime::currentDateTime();
  const QString text = mtpClockText(now.toUTC(), now.offsetFromUtc());
  mDevice->ClearErrorStack();
  const bool ok = mDevice->SetDeviceDateTime(text.toStdString()) == 0;
  if (!ok) DLOG_WARN("Setting the clock of MTP device {} to {} failed", mUnitID, text);
  mDevice->ClearErrorStack();
  return ok;
}

QString mtpClockText(const QDateTime& utc, int offsetSeconds) {
  const int minutes = std::abs(offsetSeconds) / 60;
  const QString offset = QStringLiteral("%1%2%3")
                             .arg(offsetSeconds < 0 ? QStringLiteral("-") : QString())
                             .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                             .arg(minutes % 60, 2, 10, QLatin1Char('0'));
  const QDateTime when = utc.toTimeZone(QTimeZone::utc());
  return when.toString(QStringLiteral("yyyyMMdd'T'HHmmss")) + QLatin1Char('.') +
         QString::number(when.time().msec() / 100) + offset;
}

QString StandardMtpDeviceConnection::getMtpVersion() {
  std::lock_guard lock(mLock);
  if (!mDevice) return {};
  mDevice->ClearErrorStack();
  std::vector<uint8_t> data;
  if (mDevice->GetGenericData(ptp::op::DodozeGetVersion, data) != 0) {
    mDevice->ClearErrorStack();
    return {};
  }
  if (data.size() < 3) return {};
  // An MTP string: a count byte, UTF-16LE units and a two-byte terminator; ASCII comes out plain.
  QString version = QString::fromUtf8(reinterpret_cast<const char*>(data.data()) + 1, qsizetype(data.size() - 3));
  version.remove(QChar(0));
  return version;
}

void StandardMtpDeviceConnection::archiveStorageLocationsToDisk(quint64 mask) {
  if (mObjectDbPath.isEmpty() && !mShouldCache) return;
  if ((mask & 1) && mInternalRoot) MtpDeviceUtilities::archiveRootForUnitId(mUnitID, *mInternalRoot);
  if ((mask & 2) && mSdRoot) MtpDeviceUtilities::archiveRootForUnitId(mUnitID, *mSdRoot);
  if ((mask & 4) && mMediaRoot) MtpDeviceUtilities::archiveRootForUnitId(mUnitID, *mMediaRoot);
}
