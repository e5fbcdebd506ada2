#pragma once
// The computer's cache of downloaded map files of one kind of map operation: universal maps
// ("UniversalMaps" with its record "universalMaps.plist") or updatable SD-card maps
// ("UpdatableSdCardMap", "updatableSdCardMap.plist"), both in the product folder.
//
// A cached file is named by the lower-case hexadecimal form of its MD5 (the service gives the MD5
// as base64). The record lists one entry per map file: its MD5, product group and release. Each
// operation prunes once before it downloads: its files join the record (each entry once), every
// product group keeps only the entries of its newest release (releases compare as numbers: 7.10
// is newer than 7.9), the record is written atomically, and every entry of the folder no kept
// record names is removed, except the files of operations still running, which stay in use until
// their lease ends. A stored entry whose MD5 is not base64 names no file and is dropped.
//
// One lock per kind: prunes of one kind run one at a time, whichever thread calls them.

#include "platform/Error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <mutex>
#include <optional>

class MapCache {
 public:
  enum class Kind { UniversalMaps, UpdatableSdCardMaps };

  struct Record {
    QString md5;  // base64, as the service gives it
    QString productGroupCode;
    quint64 majorVersion = 0;
    quint64 minorVersion = 0;
    bool operator==(const Record&) const = default;
  };

  // While held, the files of its records are never pruned.
  class Lease {
   public:
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

   private:
    friend class MapCache;
    Lease(MapCache& cache, QList<QString> names) : mCache(cache), mNames(std::move(names)) {}
    MapCache& mCache;
    const QList<QString> mNames;
  };

  // The cache of a kind (one per process).
  static MapCache& forKind(Kind kind);

  QString folderPath() const;
  QString recordPath() const;

  // "000102…0f" of the base64 text of those bytes; nothing (a download error) when the text is
  // not strict base64.
  static std::optional<QString> hexMd5FromBase64(const QString& base64, Error* error = nullptr);
  // Where the file of that MD5 lies in the cache; touches nothing.
  std::optional<QString> localPath(const QString& md5Base64, Error* error = nullptr) const;

  // Adds the operation's records and prunes. The lease keeps its files; nothing (with the file
  // system's error, or a download error for an MD5 that is not base64) when the folder cannot be
  // made, listed or cleaned or the record cannot be written.
  std::unique_ptr<Lease> prune(const QList<Record>& incoming, Error* error = nullptr);

  // The record as stored (empty when there is none or it does not read).
  QList<Record> storedRecords() const;

 private:
  explicit MapCache(Kind kind) : mKind(kind) {}
  void release(const QList<QString>& names);

  const Kind mKind;
  mutable std::mutex mMutex;
  QHash<QString, int> mInUse;  // hexadecimal names of running operations' files
};
