#pragma once
// What the MTP tree, connection and manager share: the error of a session's error stack, the
// path of an object from its parents, the protected file names, and the object cache on the
// computer with the rebuild of every storage's tree from the device's object database.
//
// The cache keeps each storage's tree between sessions, one file "<storage id>.qcf" per storage
// in the device's cache folder ($XDG_CACHE_HOME/Dodoze/Ostrel/<unit id>), in this program's own
// form: a magic, a version, the nodes in their fields' order, and an MD5 of all of it. A file
// that does not read back whole (damaged, foreign, of another version) is deleted and the storage
// listed from the device again.
//
// The object database "bk_obj.db" is SQLite, read-only, in defensive mode with the one query
// "select * from mtp_objects". Its rows are outside input: a row whose name could leave its
// folder, or whose folder chain runs deeper than kMaxTreeDepth, is left out.

#include "DeviceLib/DeviceIO/MTP/MtpNodes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

// The file extensions (lowercased) of a device's media and playlist data types.
struct MtpMediaTypes {
  QSet<QString> media;
  QSet<QString> playlists;
};

// One row of the object database.
struct MtpSQLiteEntry {
  quint64 handle = 0;
  QString path;
  QString name;
  bool isFolder = false;
  quint64 storageId = 0;
  quint64 parentHandle = 0;
  bool hasChildren = false;
  QString description() const;
};

using MtpSQLiteEntries = QHash<quint64, MtpSQLiteEntry>;
// Storage description → storage id.
using MtpStorageDictionary = QHash<QString, quint32>;

inline constexpr quint32 kMtpFolderFormat = 0x3001;
// The name of the device's object database, at the root of its internal storage.
inline const QString kMtpObjectDatabaseName = QStringLiteral("bk_obj.db");

class MtpDeviceUtilities {
 public:
  static constexpr int kMaxTreeDepth = 64;

  // The first entry of the session's error stack as an error, into `error` (the stack is
  // cleared); false when the stack is empty.
  static bool createError(mtp::Device& device, Error* error);
  // The object's path from its parents' names ("Music/Artist/a.mp3"); the walk ends where
  // metadata cannot be read or a name is unusable.
  static QString getRelativePathForItemId(quint32 itemId, mtp::Device& device);
  // Names (lowercased) a plain delete refuses on older devices: {"cpyright.txt"}.
  static const QSet<QString>& protectedFileNames();

  // ---- The cache.
  // The device's cache folder, made when missing.
  static QString deviceCachePath(quint32 unitId);
  static QString getArchiverPathForUnitId(quint32 unitId, quint32 storageId);
  // Writes the root to its storage's file (a failure is logged, the old file stays).
  static void archiveRootForUnitId(quint32 unitId, const MtpFolder& root);
  // The cached root, or none (a file that does not read is deleted).
  static std::shared_ptr<MtpFolder> unarchiveRootForUnitId(quint32 unitId, quint32 storageId);
  // True when a cache file of any of the storages exists.
  static bool checkLocalCacheForUnitId(quint32 unitId, const MtpStorageDictionary& storages);
  // The archive form of a root, and back (none, with why, for anything else).
  static QByteArray encodeRoot(const MtpFolder& root);
  static std::shared_ptr<MtpFolder> decodeRoot(const QByteArray& bytes, QString* why = nullptr);

  // ---- The object database.
  static MtpSQLiteEntries getSQLiteEntries(const QString& databasePath);
  // True when the file opens as an SQLite database whose query runs (`why` says what failed).
  static bool checkObjectDatabase(const QString& databasePath, QString* why);
  // Every storage's new root, from the database and the old cache (storage description → root).
  static QHash<QString, std::shared_ptr<MtpFolder>> constructMtpCacheForDevice(quint32 unitId,
                                                                               const QString& databasePath,
                                                                               const MtpStorageDictionary& storages,
                                                                               const MtpMediaTypes& types);
  static std::shared_ptr<MtpFolder> reconcileMtpFolderWithCache(const std::shared_ptr<MtpFolder>& cached,
                                                                quint32 storageId, const QString& storageName,
                                                                const MtpSQLiteEntries& entries,
                                                                const MtpMediaTypes& types);
  // The children of a handle among one storage's entries, keeping cached tracks and playlists
  // of the same path.
  static MtpFolder::Children getChildrenForHandle(quint64 handle, const MtpSQLiteEntries& entries,
                                                  const QHash<QString, MtpNodePtr>& cachedNodes,
                                                  const MtpMediaTypes& types);
  static QList<MtpSQLiteEntry> childEntriesForHandle(quint64 handle, const QList<MtpSQLiteEntry>& entries);
  // Path → node over the folder's whole subtree (the folder itself left out).
  static QHash<QString, MtpNodePtr> flattenNodes(const MtpFolder& folder);
};
