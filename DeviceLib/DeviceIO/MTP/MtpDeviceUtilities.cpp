#include "DeviceLib/DeviceIO/MTP/MtpDeviceUtilities.h"

#include "DeviceLib/DeviceIO/MTP/MtpErrors.h"
#include "platform/Log.h"
#include "platform/StandardPaths.h"
#include "platform/WholeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <sqlite3.h>

// ---- Errors and paths ----

bool MtpDeviceUtilities::createError(mtp::Device& device, Error* error) {
  if (device.ErrorStack().empty()) return false;
  const mtp::ErrorEntry entry = device.ErrorStack().front();
  device.ClearErrorStack();
  const QString text = entry.text.empty() ? QStringLiteral("Unknown MTP error") : QString::fromStdString(entry.text);
  mtpError(qint64(entry.number), text).assignTo(error);
  return true;
}

QString MtpDeviceUtilities::getRelativePathForItemId(quint32 itemId, mtp::Device& device) {
  std::optional<mtp::File> file = device.GetFileMetadata(itemId);
  if (!file || !isUsableObjectName(QString::fromStdString(file->name))) return {};
  QString path = QString::fromStdString(file->name);
  // A device whose parents run in a circle stops the walk at the tree's depth.
  for (int depth = 0; file->parentId != 0 && depth < kMaxTreeDepth; ++depth) {
    file = device.GetFileMetadata(file->parentId);
    if (!file) break;
    const QString name = QString::fromStdString(file->name);
    if (!isUsableObjectName(name)) break;
    path = name + QLatin1Char('/') + path;
  }
  device.ClearErrorStack();
  return path;
}

const QSet<QString>& MtpDeviceUtilities::protectedFileNames() {
  static const QSet<QString> names{QStringLiteral("cpyright.txt")};
  return names;
}

QString MtpSQLiteEntry::description() const {
  return QStringLiteral(
             "Handle:0x%1\nPath:%2\nName:%3\nIsFolder:%4\nStorageId:0x%5\nParentHandle:0x%6\nHasChildren:%7\n")
      .arg(QString::number(handle, 16).toUpper(), path, name, isFolder ? QStringLiteral("YES") : QStringLiteral("NO"),
           QString::number(storageId, 16).toUpper(), QString::number(parentHandle, 16).toUpper(),
           hasChildren ? QStringLiteral("YES") : QStringLiteral("NO"));
}

// ---- The cache ----

QString MtpDeviceUtilities::deviceCachePath(quint32 unitId) {
  QString caches = platform::cachesDirectory();
  if (caches.isEmpty()) caches = platform::expandTilde(QStringLiteral("~/.cache"));
  const QString folder = QStringLiteral("%1/Dodoze/Ostrel/%2").arg(caches).arg(unitId);
  const QFileInfo info(folder);
  if (!info.isDir()) {
    if (info.exists() || info.isSymLink()) QFile::remove(folder);
    QDir().mkpath(folder);
  }
  return folder;
}

QString MtpDeviceUtilities::getArchiverPathForUnitId(quint32 unitId, quint32 storageId) {
  return QStringLiteral("%1/%2.qcf").arg(deviceCachePath(unitId)).arg(storageId);
}

namespace {

// The archive form: "OQCF", a u16 version, the root node, then an MD5 of everything before it.
constexpr char kMagic[4] = {'O', 'Q', 'C', 'F'};
constexpr quint16 kVersion = 1;
enum NodeTag : quint8 { kTagFolder = 0, kTagFile = 1, kTagTrack = 2, kTagPlaylist = 3 };
// A cache never holds more nodes than this; a file that claims more is not ours.
constexpr quint32 kMaxNodes = 2'000'000;

class ArchiveWriter {
 public:
  void u8(quint8 v) { mBytes.append(char(v)); }
  void u32(quint32 v) {
    for (int i = 0; i < 4; ++i) u8(quint8(v >> (8 * i)));
  }
  void u64(quint64 v) {
    u32(quint32(v));
    u32(quint32(v >> 32));
  }
  void f64(double v) {
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    u64(bits);
  }
  void text(const QString& s) {
    const QByteArray utf8 = s.toUtf8();
    u32(quint32(utf8.size()));
    mBytes.append(utf8);
  }
  void optionalText(const std::optional<QString>& s) {
    u8(s ? 1 : 0);
    if (s) text(*s);
  }
  QByteArray& bytes() { return mBytes; }

 private:
  QByteArray mBytes;
};

class ArchiveReader {
 public:
  explicit ArchiveReader(const QByteArray& bytes) : mBytes(bytes) {}
  bool ok() const { return mWhy.isEmpty(); }
  const QString& why() const { return mWhy; }
  void fail(const QString& why) {
    if (mWhy.isEmpty()) mWhy = why;
    mPos = mBytes.size();
  }
  bool need(qsizetype n, const char* what) {
    if (!ok()) return false;
    if (mBytes.size() - mPos >= n) return true;
    fail(QStringLiteral("%1: expected %2 bytes, found %3").arg(QLatin1String(what)).arg(n).arg(mBytes.size() - mPos));
    return false;
  }
  quint8 u8(const char* what) { return need(1, what) ? quint8(mBytes[mPos++]) : 0; }
  quint32 u32(const char* what) {
    if (!need(4, what)) return 0;
    quint32 v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | quint8(mBytes[mPos + i]);
    mPos += 4;
    return v;
  }
  quint64 u64(const char* what) {
    const quint64 lo = u32(what);
    return lo | quint64(u32(what)) << 32;
  }
  double f64(const char* what) {
    const quint64 bits = u64(what);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
  }
  QString text(const char* what) {
    const quint32 size = u32(what);
    if (!need(qsizetype(size), what)) return {};
    const QString out = QString::fromUtf8(mBytes.constData() + mPos, qsizetype(size));
    mPos += size;
    return out;
  }
  std::optional<QString> optionalText(const char* what) {
    if (u8(what) == 0) return std::nullopt;
    return text(what);
  }
  qsizetype remaining() const { return mBytes.size() - mPos; }
  quint32 nodes = 0;

 private:
  const QByteArray& mBytes;
  qsizetype mPos = 0;
  QString mWhy;
};

void writeFileFields(ArchiveWriter& w, const MtpFile& file) {
  w.u32(file.itemId());
  w.text(file.name());
  w.text(file.path());
  w.u64(quint64(file.nodeType()));
  w.u64(file.fileSize());
  w.f64(file.dateCreated());
  w.f64(file.dateModified());
}

void writeNode(ArchiveWriter& w, const MtpNode& node) {
  if (const auto* folder = dynamic_cast<const MtpFolder*>(&node)) {
    w.u8(kTagFolder);
    w.u32(folder->itemId());
    w.u32(folder->storageId());
    w.text(folder->name());
    w.text(folder->path());
    w.u64(quint64(folder->nodeType()));
    w.u8(folder->isEnumerated() ? 1 : 0);
    w.u8(folder->children() ? 1 : 0);
    if (folder->children()) {
      w.u32(quint32(folder->children()->size()));
      for (auto it = folder->children()->cbegin(); it != folder->children()->cend(); ++it) {
        w.text(it.key());
        writeNode(w, *it.value());
      }
    }
    return;
  }
  if (const auto* track = dynamic_cast<const MtpTrack*>(&node)) {
    w.u8(kTagTrack);
    writeFileFields(w, *track);
    w.optionalText(track->title);
    w.optionalText(track->artist);
    w.optionalText(track->album);
    w.optionalText(track->genre);
    w.u64(track->duration);
    w.u64(track->trackNumber);
    w.u64(track->categoryType);
    return;
  }
  if (const auto* playlist = dynamic_cast<const MtpPlaylist*>(&node)) {
    w.u8(kTagPlaylist);
    writeFileFields(w, *playlist);
    w.optionalText(playlist->playlistTitle);
    w.u8(playlist->associatedTrackHandles ? 1 : 0);
    if (playlist->associatedTrackHandles) {
      w.u32(quint32(playlist->associatedTrackHandles->size()));
      for (const quint32 handle : *playlist->associatedTrackHandles) w.u32(handle);
    }
    return;
  }
  w.u8(kTagFile);
  writeFileFields(w, static_cast<const MtpFile&>(node));
}

// The fields every file kind begins with, into `file`.
template <typename File>
std::shared_ptr<File> readFileFields(ArchiveReader& r) {
  const quint32 itemId = r.u32("file handle");
  const QString name = r.text("file name");
  const QString path = r.text("file path");
  if (r.u64("file node type") != quint64(kMtpNodeFile)) r.fail(QStringLiteral("a file of another node type"));
  auto file = std::make_shared<File>(itemId, name, path);
  file->setFileSize(r.u64("file size"));
  file->setDateCreated(r.f64("file creation date"));
  file->setDateModified(r.f64("file modification date"));
  if (r.ok() && !isUsableObjectName(name)) r.fail(QStringLiteral("a node named %1").arg(name.toHtmlEscaped()));
  return file;
}

MtpNodePtr readNode(ArchiveReader& r, int depth) {
  if (depth > MtpDeviceUtilities::kMaxTreeDepth) {
    r.fail(QStringLiteral("folders nested deeper than %1").arg(MtpDeviceUtilities::kMaxTreeDepth));
    return nullptr;
  }
  if (++r.nodes > kMaxNodes) {
    r.fail(QStringLiteral("more than %1 nodes").arg(kMaxNodes));
    return nullptr;
  }
  switch (r.u8("node kind")) {
    case kTagFolder: {
      const quint32 itemId = r.u32("folder handle");
      const quint32 storageId = r.u32("folder storage");
      const QString name = r.text("folder name");
      const QString path = r.text("folder path");
      if (r.u64("folder node type") != quint64(kMtpNodeFolder)) r.fail(QStringLiteral("a folder of another node type"));
      const bool enumerated = r.u8("folder listed") != 0;
      std::optional<MtpFolder::Children> children;
      if (r.u8("folder children") != 0) {
        const quint32 count = r.u32("folder child count");
        // Every child takes at least a key and a kind: a count beyond the bytes left is a lie.
        if (count > quint32(r.remaining() / 5))
          r.fail(QStringLiteral("%1 children in %2 bytes").arg(count).arg(r.remaining()));
        children.emplace();
        for (quint32 i = 0; i < count && r.ok(); ++i) {
          const QString key = r.text("child key");
          MtpNodePtr child = readNode(r, depth + 1);
          if (child && key != child->name().toLower()) r.fail(QStringLiteral("a child filed under another name"));
          if (child) children->insert(key, child);
        }
      }
      if (!r.ok()) return nullptr;
      if (itemId != 0 && !isUsableObjectName(name)) {
        r.fail(QStringLiteral("a folder named %1").arg(name.toHtmlEscaped()));
        return nullptr;
      }
      auto folder = MtpFolder::initWithName(name, itemId, storageId, path, std::move(children));
      folder->setIsEnumerated(enumerated);
      return folder;
    }
    case kTagFile: return readFileFields<MtpFile>(r);
    case kTagTrack: {
      auto track = readFileFields<MtpTrack>(r);
      track->title = r.optionalText("track title");
      track->artist = r.optionalText("track artist");
      track->album = r.optionalText("track album");
      track->genre = r.optionalText("track genre");
      track->duration = r.u64("track duration");
      track->trackNumber = r.u64("track number");
      track->categoryType = r.u64("track category");
      return r.ok() ? track : nullptr;
    }
    case kTagPlaylist: {
      auto playlist = readFileFields<MtpPlaylist>(r);
      playlist->playlistTitle = r.optionalText("playlist title");
      if (r.u8("playlist tracks") != 0) {
        const quint32 count = r.u32("playlist track count");
        if (count > quint32(r.remaining() / 4))
          r.fail(QStringLiteral("%1 tracks in %2 bytes").arg(count).arg(r.remaining()));
        QList<quint32> handles;
        for (quint32 i = 0; i < count && r.ok(); ++i) handles.append(r.u32("playlist track"));
        playlist->associatedTrackHandles = handles;
      }
      return r.ok() ? playlist : nullptr;
    }
    default: r.fail(QStringLiteral("an unknown node kind")); return nullptr;
  }
}

}  // namespace

QByteArray MtpDeviceUtilities::encodeRoot(const MtpFolder& root) {
  ArchiveWriter w;
  w.bytes().append(kMagic, 4);
  w.u8(quint8(kVersion));
  w.u8(quint8(kVersion >> 8));
  writeNode(w, root);
  w.bytes().append(QCryptographicHash::hash(w.bytes(), QCryptographicHash::Md5));
  return w.bytes();
}

std::shared_ptr<MtpFolder> MtpDeviceUtilities::decodeRoot(const QByteArray& bytes, QString* why) {
  const auto refuse = [why](const QString& reason) {
    if (why) *why = reason;
    return nullptr;
  };
  if (bytes.size() < 6 + 16) return refuse(QStringLiteral("expected at least 22 bytes, found %1").arg(bytes.size()));
  if (std::memcmp(bytes.constData(), kMagic, 4) != 0) return refuse(QStringLiteral("not an object cache"));
  const quint16 version = quint16(quint8(bytes[4]) | quint8(bytes[5]) << 8);
  if (version != kVersion) return refuse(QStringLiteral("version %1, expected %2").arg(version).arg(kVersion));
  const QByteArray body = bytes.left(bytes.size() - 16);
  if (QCryptographicHash::hash(body, QCryptographicHash::Md5) != bytes.right(16))
    return refuse(QStringLiteral("its checksum does not match"));
  const QByteArray nodes = body.mid(6);
  ArchiveReader reader(nodes);
  MtpNodePtr root = readNode(reader, 0);
  if (!reader.ok()) return refuse(reader.why());
  if (reader.remaining() != 0) return refuse(QStringLiteral("%1 bytes after the tree").arg(reader.remaining()));
  auto folder = std::dynamic_pointer_cast<MtpFolder>(root);
  if (!folder) return refuse(QStringLiteral("its root is not a folder"));
  return folder;
}

void MtpDeviceUtilities::archiveRootForUnitId(quint32 unitId, const MtpFolder& root) {
  const QString path = getArchiverPathForUnitId(unitId, root.storageId());
  if (Error error; !platform::WholeFile::write(path, encodeRoot(root), &error))
    DLOG_WARN("Failed to write the MTP local cache {}: {}", path, error.localizedDescription());
}

std::shared_ptr<MtpFolder> MtpDeviceUtilities::unarchiveRootForUnitId(quint32 unitId, quint32 storageId) {
  const QString path = getArchiverPathForUnitId(unitId, storageId);
  QFile file(path);
  if (!file.exists()) return nullptr;
  QString why;
  std::shared_ptr<MtpFolder> root;
  if (file.open(QIODevice::ReadOnly)) root = decodeRoot(file.readAll(), &why);
  else why = file.errorString();
  if (!root || root->storageId() != storageId) {
    DLOG_ERROR("Failed to unarchive MTP local cache. Deleting file: {} ({})", path,
               root ? QStringLiteral("another storage") : why);
    file.close();
    QFile::remove(path);
    return nullptr;
  }
  return root;
}

bool MtpDeviceUtilities::checkLocalCacheForUnitId(quint32 unitId, const MtpStorageDictionary& storages) {
  for (const quint32 storageId : storages)
    if (QFileInfo::exists(getArchiverPathForUnitId(unitId, storageId))) return true;
  return false;
}

// ---- The object database ----

namespace {

// A read-only, defensive connection to a database from a device; null when it does not open.
sqlite3* openDatabase(const QString& path, QString* why) {
  sqlite3* db = nullptr;
  const QByteArray name = QFile::encodeName(path);
  if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    if (why) *why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  // The schema is the device's: nothing in it may run functions or change the file.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, 1 << 20);
  return db;
}

constexpr char kQuery[] = "select * from mtp_objects";

}  // namespace

bool MtpDeviceUtilities::checkObjectDatabase(const QString& databasePath, QString* why) {
  sqlite3* db = openDatabase(databasePath, why);
  if (!db) return false;
  sqlite3_stmt* statement = nullptr;
  bool ok =
      sqlite3_prepare_v2(db, kQuery, -1, &statement, nullptr) == SQLITE_OK && sqlite3_column_count(statement) >= 8;
  if (ok) {
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {}
    ok = step == SQLITE_DONE;
  }
  if (!ok && why) *why = QString::fromUtf8(sqlite3_errmsg(db));
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return ok;
}

MtpSQLiteEntries MtpDeviceUtilities::getSQLiteEntries(const QString& databasePath) {
  MtpSQLiteEntries entries;
  QString why;
  sqlite3* db = openDatabase(databasePath, &why);
  if (!db) {
    DLOG_WARN("Failed to open the MTP object database {}: {}", databasePath, why);
    return entries;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, kQuery, -1, &statement, nullptr) != SQLITE_OK || sqlite3_column_count(statement) < 8) {
    DLOG_WARN("Failed to read the MTP object database {}: {}", databasePath, QString::fromUtf8(sqlite3_errmsg(db)));
  } else {
    const auto text = [&](int column) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return value ? QString::fromUtf8(value) : QString();
    };
    while (sqlite3_step(statement) == SQLITE_ROW && entries.size() < qsizetype(kMaxNodes)) {
      MtpSQLiteEntry entry;
      entry.handle = quint64(sqlite3_column_int64(statement, 0));
      entry.path = text(1);
      entry.name = text(2);
      entry.isFolder = sqlite3_column_int64(statement, 3) == kMtpFolderFormat;
      entry.storageId = quint64(sqlite3_column_int64(statement, 5));
      entry.parentHandle = quint64(sqlite3_column_int64(statement, 6));
      entry.hasChildren = sqlite3_column_int64(statement, 7) == 1;
      entries.insert(entry.handle, entry);
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return entries;
}

QList<MtpSQLiteEntry> MtpDeviceUtilities::childEntriesForHandle(quint64 handle, const QList<MtpSQLiteEntry>& entries) {
  QList<MtpSQLiteEntry> out;
  for (const MtpSQLiteEntry& entry : entries)
    if (entry.parentHandle == handle) out.append(entry);
  return out;
}

QHash<QString, MtpNodePtr> MtpDeviceUtilities::flattenNodes(const MtpFolder& folder) {
  QHash<QString, MtpNodePtr> out;
  if (!folder.children()) return out;
  for (const MtpNodePtr& child : *folder.children()) {
    out.insert(child->path(), child);
    if (const auto sub = std::dynamic_pointer_cast<MtpFolder>(child)) out.insert(flattenNodes(*sub));
  }
  return out;
}

namespace {

using ChildIndex = QHash<quint64, QList<const MtpSQLiteEntry*>>;

MtpFolder::Children childrenOf(quint64 handle, const QString& parentPath, const ChildIndex& index,
                               const QHash<QString, MtpNodePtr>& cachedNodes, const MtpMediaTypes& types,
                               quint32 storageId, int depth) {
  MtpFolder::Children children;
  if (depth > MtpDeviceUtilities::kMaxTreeDepth) {
    DLOG_WARN("MTP object database: folders nested deeper than {} are left out", MtpDeviceUtilities::kMaxTreeDepth);
    return children;
  }
  for (const MtpSQLiteEntry* entry : index.value(handle)) {
    // A row's name is joined to paths on the computer too: one that could leave its folder is no object.
    if (!isUsableObjectName(entry->name)) {
      DLOG_WARN("MTP object database: leaving out row {:#x}, whose name {} is no file name", entry->handle,
                entry->name.toHtmlEscaped());
      continue;
    }
    const QString path = parentPath.isEmpty() ? entry->name : parentPath + QLatin1Char('/') + entry->name;
    const QString key = entry->name.toLower();
    if (entry->isFolder) {
      std::optional<MtpFolder::Children> sub;
      if (entry->hasChildren) sub = childrenOf(entry->handle, path, index, cachedNodes, types, storageId, depth + 1);
      children.insert(key, MtpFolder::initWithName(entry->name, quint32(entry->handle), storageId, path, sub));
      continue;
    }
    const MtpNodePtr cached = cachedNodes.value(path);
    if (cached && (std::dynamic_pointer_cast<MtpTrack>(cached) || std::dynamic_pointer_cast<MtpPlaylist>(cached))) {
      DLOG_INFO("Using cached node handle:{} path: {}", entry->handle, cached->path());
      cached->setItemId(quint32(entry->handle));
      children.insert(key, cached);
      continue;
    }
    const QString extension = QFileInfo(entry->name).suffix().toLower();
    if (types.playlists.contains(extension)) {
      children.insert(key, std::make_shared<MtpPlaylist>(quint32(entry->handle), entry->name, path));
    } else if (types.media.contains(extension)) {
      children.insert(key, std::make_shared<MtpTrack>(quint32(entry->handle), entry->name, path));
    } else {
      children.insert(key, std::make_shared<MtpFile>(quint32(entry->handle), entry->name, path));
    }
  }
  return children;
}

}  // namespace

MtpFolder::Children MtpDeviceUtilities::getChildrenForHandle(quint64 handle, const MtpSQLiteEntries& entries,
                                                             const QHash<QString, MtpNodePtr>& cachedNodes,
                                                             const MtpMediaTypes& types) {
  ChildIndex index;
  quint32 storageId = 0;
  for (const MtpSQLiteEntry& entry : entries) {
    index[entry.parentHandle].append(&entry);
    storageId = quint32(entry.storageId);
  }
  // The parent's path: walk up from the handle (the root's is "").
  QString path;
  quint64 at = handle;
  for (int depth = 0; at != 0 && depth <= kMaxTreeDepth; ++depth) {
    const auto it = entries.constFind(at);
    if (it == entries.constEnd()) return {};
    path = path.isEmpty() ? it->name : it->name + QLatin1Char('/') + path;
    at = it->parentHandle;
  }
  return childrenOf(handle, path, index, cachedNodes, types, storageId, 0);
}

std::shared_ptr<MtpFolder> MtpDeviceUtilities::reconcileMtpFolderWithCache(const std::shared_ptr<MtpFolder>& cached,
                                                                           quint32 storageId,
                                                                           const QString& storageName,
                                                                           const MtpSQLiteEntries& entries,
                                                                           const MtpMediaTypes& types) {
  MtpSQLiteEntries mine;
  for (const MtpSQLiteEntry& entry : entries)
    if (entry.storageId == storageId) mine.insert(entry.handle, entry);
  const QHash<QString, MtpNodePtr> cachedNodes = cached ? flattenNodes(*cached) : QHash<QString, MtpNodePtr>();
  ChildIndex index;
  for (const MtpSQLiteEntry& entry : std::as_const(mine)) index[entry.parentHandle].append(&entry);
  return MtpFolder::initWithName(storageName, 0, storageId, QString(),
                                 childrenOf(0, QString(), index, cachedNodes, types, storageId, 0));
}

QHash<QString, std::shared_ptr<MtpFolder>> MtpDeviceUtilities::constructMtpCacheForDevice(
    quint32 unitId, const QString& databasePath, const MtpStorageDictionary& storages, const MtpMediaTypes& types) {
  const MtpSQLiteEntries entries = getSQLiteEntries(databasePath);
  QHash<QString, std::shared_ptr<MtpFolder>> roots;
  for (auto it = storages.cbegin(); it != storages.cend(); ++it) {
    const auto old = unarchiveRootForUnitId(unitId, it.value());
    roots.insert(it.key(), reconcileMtpFolderWithCache(old, it.value(), it.key(), entries, types));
  }
  return roots;
}
