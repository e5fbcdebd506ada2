#pragma once
// The chart manifest: a small SQLite database ("manifest.db") beside the chart tiles of a chart
// card, one row per tile file placed there, and the subscription's own manifest of the same form
// that an update downloads.
//
//   CREATE TABLE IF NOT EXISTS map_tiles (MapId INTEGER PRIMARY KEY, FileName BLOB,
//     CreationDay INTEGER, FileSize INTEGER, Md5 BLOB, DownloadedFilePath BLOB, Expires INTEGER,
//     FileFlags INTEGER, ProductIdentifier INTEGER, RemoveFile INTEGER)
//
// Columns are read by position; text is bound and read as UTF-8. Every connection sets
// "PRAGMA journal_mode=delete;". Values from the server are always bound, never put into a
// statement's text, and a tile is looked up by its file name with "= ? COLLATE NOCASE" (ASCII
// letters match regardless of case; no character acts as a wildcard). The rows a step replaces
// or removes are deleted in the same transaction that writes the rows taking their place.
//
// A card's manifest is never opened on the card: SQLite opens files by path, and a link planted
// there would take its writes off the card. It is worked on as a copy on the computer
// (StagedVolumeFile: read from the card's root with no link followed, its journal with it), and
// every committed change goes back onto the card whole, under a temporary name renamed onto
// "manifest.db", so the card holds the manifest before the change or after it. A link at its name
// is not the manifest: the card counts as having none, and the first write puts one in its place.

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

struct sqlite3;
class StagedVolumeFile;

// One row in memory.
struct MapTile {
  qint64 mapId = 0;
  QString fileName;
  qint64 creationDay = 0;
  qint64 fileSize = 0;
  QString md5;
  QString downloadedFilePath;
  qint64 expires = 0;
  qint64 fileFlags = 0;
  qint64 productIdentifier = 0;
  qint64 removeFile = 0;

  bool operator==(const MapTile&) const = default;

  // The row for a file of the server's download list (its flags string read as hexadecimal).
  static MapTile fromDownloadInfo(const ChartSubscriptionFileDownloadInfo& info);
  // The JSON object under the field names.
  QJsonObject toJson() const;
  static MapTile fromJson(const QJsonObject& json);
};

// A flags string read as a base-16 number: leading white space, an optional sign and "0x", then
// hexadecimal digits up to the first other character; 0 without digits.
qint64 parseFileFlags(const QString& flags);

// The largest card manifest taken onto the computer (one row per tile of a card).
inline constexpr qint64 kMaximumCardManifestSize = 256ll * 1024 * 1024;

// One open connection to a manifest file. Closed when it goes.
class ChartManifestDatabase {
 public:
  // Opens (or creates) the file of the computer and sets its journal mode; none, logged and
  // closed, on failure.
  static std::unique_ptr<ChartManifestDatabase> openDatabase(const QString& path);
  // The manifest at `path` of the computer ready for use: the folder and file made when missing,
  // the table created when the file has none (an existing empty file included); none when it
  // cannot be.
  static std::unique_ptr<ChartManifestDatabase> createMapTileDb(const QString& path);
  // The number of rows of the computer's file, on a connection of its own; 0 on any failure.
  static qint64 getDbRowCount(const QString& path);

  // The card's manifest at `relative` beneath its root, staged into `stagingFolder` of the
  // computer (its copy removed when the connection goes). A card without one (or with a link at
  // its name) gives an empty database, written onto the card only by createMapTileDb() or a
  // write. None, with the error, when the card left or its manifest cannot be taken.
  static std::unique_ptr<ChartManifestDatabase> openCardManifest(const DetectedVolume& card, const QString& relative,
                                                                 const QString& stagingFolder, Error* error = nullptr);
  // The rows of the table; 0 without one, or on any failure.
  qint64 rowCount();
  // The table created when the file has none; a card's manifest then goes onto the card (its
  // folder made there). False when either fails.
  bool createMapTileDb(Error* error = nullptr);
  // Whether the card held its manifest when it was opened (always true for a computer's file).
  bool wasOnCard() const;

  ~ChartManifestDatabase();
  ChartManifestDatabase(const ChartManifestDatabase&) = delete;
  ChartManifestDatabase& operator=(const ChartManifestDatabase&) = delete;

  // Every row in table order; each one's request triple appended to `requestData` when given
  // (rows with a negative map id or product identifier are read but sent to nobody).
  QList<MapTile> read(QList<MapTileRequestData>* requestData = nullptr);
  std::optional<MapTile> getByMapId(qint64 mapId);
  std::optional<MapTile> getByMapFileName(const QString& mapFileName);
  // One transaction: the rows of `deleteMapIds` go, then each tile is inserted, or replaces the
  // row with its map id. False, with everything rolled back, when BEGIN, a row or COMMIT fails;
  // a card's manifest goes onto the card after the commit (false, with that write's error, when
  // it cannot: the card's manifest then as it was).
  bool writeTiles(const QList<qint64>& deleteMapIds, const QList<MapTile>& tiles, Error* error = nullptr);
  bool insertTiles(const QList<MapTile>& tiles) { return writeTiles({}, tiles); }

  const QString& path() const { return mPath; }

 private:
  ChartManifestDatabase(sqlite3* db, QString path);
  // A card's manifest onto the card; true for a computer's file.
  bool writeBack(Error* error);
  bool exec(const char* sql);
  bool createTable();
  bool update(const MapTile& tile);
  bool insert(const MapTile& tile);
  bool deleteByMapId(qint64 mapId);
  std::optional<MapTile> selectOne(const char* sql, const std::function<void(struct sqlite3_stmt*)>& bind);

  sqlite3* mDb;
  QString mPath;
  std::unique_ptr<StagedVolumeFile> mStaged;  // a card's manifest
};
