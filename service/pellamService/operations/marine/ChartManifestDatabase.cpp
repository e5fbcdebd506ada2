#include "service/pellamService/operations/marine/ChartManifestDatabase.h"

#include "DeviceLib/DeviceIO/VolumeCopies.h"
#include "UtilLib/SafeMethods.h"
#include "platform/Log.h"
#include "service/pellamService/operations/marine/MarineErrors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sqlite3.h>

namespace {

constexpr char kCreateTable[] =
    " CREATE TABLE IF NOT EXISTS map_tiles (MapId INTEGER PRIMARY KEY, FileName BLOB, CreationDay INTEGER, FileSize "
    "INTEGER, Md5 BLOB, DownloadedFilePath BLOB, Expires INTEGER, FileFlags INTEGER, ProductIdentifier INTEGER, "
    "RemoveFile INTEGER)";
constexpr char kJournalMode[] = "PRAGMA journal_mode=delete;";

struct Statement {
  sqlite3_stmt* handle = nullptr;
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &handle, nullptr) != SQLITE_OK) handle = nullptr;
  }
  ~Statement() { sqlite3_finalize(handle); }
  explicit operator bool() const { return handle != nullptr; }
};

void bindText(sqlite3_stmt* s, int index, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

QString textColumn(sqlite3_stmt* s, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
  // A NULL (never written here) reads as the empty string.
  return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

MapTile rowOf(sqlite3_stmt* s) {
  MapTile t;
  t.mapId = sqlite3_column_int64(s, 0);
  t.fileName = textColumn(s, 1);
  t.creationDay = sqlite3_column_int64(s, 2);
  t.fileSize = sqlite3_column_int64(s, 3);
  t.md5 = textColumn(s, 4);
  t.downloadedFilePath = textColumn(s, 5);
  t.expires = sqlite3_column_int64(s, 6);
  t.fileFlags = sqlite3_column_int64(s, 7);
  t.productIdentifier = sqlite3_column_int64(s, 8);
  t.removeFile = sqlite3_column_int64(s, 9);
  return t;
}

// Binds the tile's fields from `first` on, in record order but the map id (which `mapIdIndex`
// takes).
void bindFields(sqlite3_stmt* s, const MapTile& t, int first, int mapIdIndex) {
  sqlite3_bind_int64(s, mapIdIndex, t.mapId);
  int i = first;
  bindText(s, i++, t.fileName);
  sqlite3_bind_int64(s, i++, t.creationDay);
  sqlite3_bind_int64(s, i++, t.fileSize);
  bindText(s, i++, t.md5);
  bindText(s, i++, t.downloadedFilePath);
  sqlite3_bind_int64(s, i++, t.expires);
  sqlite3_bind_int64(s, i++, t.fileFlags);
  sqlite3_bind_int64(s, i++, t.productIdentifier);
  sqlite3_bind_int64(s, i++, t.removeFile);
}

qint64 clampSigned(quint64 value) { return value > quint64(std::numeric_limits<qint64>::max()) ? -1 : qint64(value); }

}  // namespace

qint64 parseFileFlags(const QString& flags) {
  const QByteArray text = flags.toLatin1();
  qsizetype i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  quint64 value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      break;
    }
    if (value > (std::numeric_limits<quint64>::max() >> 4))
      return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    value = (value << 4) | quint64(digit);
  }
  if (value > quint64(std::numeric_limits<qint64>::max()))
    return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
  return negative ? -qint64(value) : qint64(value);
}

MapTile MapTile::fromDownloadInfo(const ChartSubscriptionFileDownloadInfo& info) {
  MapTile t;
  t.mapId = clampSigned(info.mapId());
  t.fileName = info.fileName();
  t.creationDay = clampSigned(info.creationDay());
  t.fileSize = clampSigned(info.fileSize());
  t.md5 = info.md5();
  t.downloadedFilePath = info.downloadFilePath();
  t.expires = info.expires() ? 1 : 0;
  t.fileFlags = parseFileFlags(info.fileFlags());
  t.productIdentifier = clampSigned(info.productIdentifier());
  t.removeFile = info.removeFile() ? 1 : 0;
  return t;
}

QJsonObject MapTile::toJson() const {
  return {{"mapId", double(mapId)},
          {"fileName", fileName},
          {"creationDay", double(creationDay)},
          {"fileSize", double(fileSize)},
          {"md5", md5},
          {"downloadedFilePath", downloadedFilePath},
          {"expires", double(expires)},
          {"fileFlags", double(fileFlags)},
          {"productIdentifier", double(productIdentifier)},
          {"removeFile", double(removeFile)}};
}

MapTile MapTile::fromJson(const QJsonObject& json) {
  MapTile t;
  t.mapId = json.value("mapId").toInteger();
  t.fileName = json.value("fileName").toString();
  t.creationDay = json.value("creationDay").toInteger();
  t.fileSize = json.value("fileSize").toInteger();
  t.md5 = json.value("md5").toString();
  t.downloadedFilePath = json.value("downloadedFilePath").toString();
  t.expires = json.value("expires").toInteger();
  t.fileFlags = json.value("fileFlags").toInteger();
  t.productIdentifier = json.value("productIdentifier").toInteger();
  t.removeFile = json.value("removeFile").toInteger();
  return t;
}

// ---- Connections

std::unique_ptr<ChartManifestDatabase> ChartManifestDatabase::openDatabase(const QString& path) {
  sqlite3* db = nullptr;
  const QByteArray name = QFile::encodeName(path);
  if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    DLOG_ERROR("error opening database");
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<ChartManifestDatabase> connection(new ChartManifestDatabase(db, path));
  DLOG_DEBUG("Successfully opened connection to database at {}", path);
  if (!connection->exec(kJournalMode)) {
    DLOG_ERROR("Error setting journal mode");
    return nullptr;
  }
  return connection;
}

std::unique_ptr<ChartManifestDatabase> ChartManifestDatabase::createMapTileDb(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (!safelyCreateDirectoryAtPath(folder)) {
    DLOG_ERROR("Unable to create directory {}", folder);
    return nullptr;
  }
  auto connection = openDatabase(path);
  if (!connection) {
    DLOG_ERROR("Error opening new subscription cache DB");
    return nullptr;
  }
  // Also for a file that exists but holds no table yet.
  if (!connection->createTable()) {
    DLOG_ERROR("Error creating map_tiles table");
    return nullptr;
  }
  return connection;
}

qint64 ChartManifestDatabase::getDbRowCount(const QString& path) {
  if (!QFileInfo(path).isFile()) return 0;
  auto connection = openDatabase(path);
  return connection ? connection->rowCount() : 0;
}

std::unique_ptr<ChartManifestDatabase> ChartManifestDatabase::openCardManifest(const DetectedVolume& card,
                                                                               const QString& relative,
                                                                               const QString& stagingFolder,
                                                                               Error* error) {
  // The journal (and a write-ahead log a writer elsewhere may have left) comes with it, so the
  // copy is the manifest as SQLite left it on the card.
  auto staged =
      StagedVolumeFile::stage(card, relative, stagingFolder, kMaximumCardManifestSize,
                              {QStringLiteral("-journal"), QStringLiteral("-wal"), QStringLiteral("-shm")}, error);
  if (!staged) {
    DLOG_ERROR("The chart manifest {} of the card {} cannot be taken", relative, card.path);
    return nullptr;
  }
  auto owned = std::make_unique<StagedVolumeFile>(std::move(*staged));
  auto connection = openDatabase(owned->computerPath());
  if (!connection) {
    chartSubscriptionError(kChartSubscriptionTransferError,
                           QStringLiteral("The card's chart manifest cannot be opened"))
        .assignTo(error);
    return nullptr;
  }
  connection->mStaged = std::move(owned);
  return connection;
}

ChartManifestDatabase::ChartManifestDatabase(sqlite3* db, QString path) : mDb(db), mPath(std::move(path)) {}

// The connection closes before its staged copy goes.
ChartManifestDatabase::~ChartManifestDatabase() { sqlite3_close(mDb); }

bool ChartManifestDatabase::wasOnCard() const { return !mStaged || mStaged->wasOnVolume(); }

bool ChartManifestDatabase::writeBack(Error* error) {
  if (!mStaged) return true;
  Error failure;
  if (mStaged->writeBack(&failure)) return true;
  DLOG_ERROR("The chart manifest could not be written onto the card: {}", failure.localizedDescription());
  failure.assignTo(error);
  return false;
}

qint64 ChartManifestDatabase::rowCount() {
  Statement count(mDb, "SELECT COUNT(*) FROM map_tiles;");
  if (!count) return 0;
  qint64 rows = 0;
  int step;
  while ((step = sqlite3_step(count.handle)) == SQLITE_ROW) rows = sqlite3_column_int64(count.handle, 0);
  return step == SQLITE_DONE ? rows : 0;
}

bool ChartManifestDatabase::createMapTileDb(Error* error) {
  if (!createTable()) {
    DLOG_ERROR("Error creating map_tiles table");
    return false;
  }
  return writeBack(error);
}

bool ChartManifestDatabase::exec(const char* sql) {
  return sqlite3_exec(mDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool ChartManifestDatabase::createTable() { return exec(kCreateTable); }

// ---- Rows

QList<MapTile> ChartManifestDatabase::read(QList<MapTileRequestData>* requestData) {
  QList<MapTile> rows;
  Statement select(mDb, "SELECT * FROM map_tiles;");
  if (!select || sqlite3_column_count(select.handle) < 10) {
    DLOG_DEBUG("SELECT statement could not be prepared");
    return rows;
  }
  while (sqlite3_step(select.handle) == SQLITE_ROW) {
    const MapTile tile = rowOf(select.handle);
    rows.append(tile);
    if (requestData && tile.mapId >= 0 && tile.productIdentifier >= 0)
      requestData->append(MapTileRequestData(quint64(tile.mapId), tile.fileName, quint64(tile.productIdentifier)));
  }
  return rows;
}

std::optional<MapTile> ChartManifestDatabase::selectOne(const char* sql,
                                                        const std::function<void(sqlite3_stmt*)>& bind) {
  Statement select(mDb, sql);
  if (!select || sqlite3_column_count(select.handle) < 10) {
    DLOG_DEBUG("SELECT statement could not be prepared");
    return std::nullopt;
  }
  bind(select.handle);
  std::optional<MapTile> last;
  while (sqlite3_step(select.handle) == SQLITE_ROW) last = rowOf(select.handle);
  return last;
}

std::optional<MapTile> ChartManifestDatabase::getByMapId(qint64 mapId) {
  return selectOne("SELECT * FROM map_tiles WHERE MapId = ?;",
                   [mapId](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, mapId); });
}

std::optional<MapTile> ChartManifestDatabase::getByMapFileName(const QString& mapFileName) {
  return selectOne("SELECT * FROM map_tiles WHERE FileName = ? COLLATE NOCASE;",
                   [&mapFileName](sqlite3_stmt* s) { bindText(s, 1, mapFileName); });
}

bool ChartManifestDatabase::update(const MapTile& tile) {
  Statement s(mDb,
              "UPDATE map_tiles SET fileName=?, creationDay=?, fileSize=?, md5=?, downloadedFilePath=?, expires=?, "
              "fileFlags=?, productIdentifier=?, removeFile=? WHERE mapId=?");
  if (!s) {
    DLOG_DEBUG("UPDATE statement could not be prepared.");
    return false;
  }
  bindFields(s.handle, tile, 1, 10);
  return sqlite3_step(s.handle) == SQLITE_DONE;
}

bool ChartManifestDatabase::insert(const MapTile& tile) {
  Statement s(mDb,
              "INSERT INTO map_tiles (mapId, fileName, creationDay, fileSize, md5, downloadedFilePath, expires, "
              "fileFlags, productIdentifier, removeFile) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);");
  if (!s) {
    DLOG_DEBUG("INSERT statement could not be prepared.");
    return false;
  }
  bindFields(s.handle, tile, 2, 1);
  return sqlite3_step(s.handle) == SQLITE_DONE;
}

bool ChartManifestDatabase::deleteByMapId(qint64 mapId) {
  Statement s(mDb, "DELETE FROM map_tiles WHERE MapId = ?;");
  if (!s) {
    DLOG_DEBUG("DELETE statement could not be prepared");
    return false;
  }
  sqlite3_bind_int64(s.handle, 1, mapId);
  return sqlite3_step(s.handle) == SQLITE_DONE;
}

bool ChartManifestDatabase::writeTiles(const QList<qint64>& deleteMapIds, const QList<MapTile>& tiles, Error* error) {
  if (!exec("BEGIN TRANSACTION")) {
    DLOG_ERROR("The chart manifest at {} could not begin a transaction", mPath);
    return false;
  }
  bool ok = true;
  for (qint64 mapId : deleteMapIds) ok = ok && deleteByMapId(mapId);
  for (const MapTile& tile : tiles) {
    if (!ok) break;
    ok = getByMapId(tile.mapId) ? update(tile) : insert(tile);
  }
  if (ok && exec("COMMIT TRANSACTION")) return writeBack(error);
  DLOG_ERROR("The chart manifest at {} could not be written: {}", mPath, sqlite3_errmsg(mDb));
  exec("ROLLBACK TRANSACTION");
  return false;
}
