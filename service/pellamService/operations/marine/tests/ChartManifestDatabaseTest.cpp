// The chart manifest database on real SQLite files: its table and journal mode, the look-up by
// name, rows read back field for field, the flags read as hexadecimal, an existing empty file,
// and the one transaction that either writes every row or none.

#include "service/pellamService/operations/marine/ChartManifestDatabase.h"
#include "service/pellamService/operations/marine/tests/MarineTestSupport.h"

#include <sqlite3.h>

namespace {

using marinetest::tile;

class ChartManifestDatabaseTest : public ::testing::Test {
 protected:
  QString path() const { return dir.path() + QStringLiteral("/D/Dodoze/Charts/manifest.db"); }
  // The first column of the first row of a query, on a connection of the test's own.
  QString scalar(const char* sql) const {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }
  QTemporaryDir dir;
};

TEST_F(ChartManifestDatabaseTest, ANewCardGetsTheTable) {
  auto db = ChartManifestDatabase::createMapTileDb(path());
  ASSERT_TRUE(db);
  EXPECT_TRUE(QFileInfo(path()).isFile());
  EXPECT_EQ(scalar("SELECT sql FROM sqlite_master WHERE name = 'map_tiles'"),
            QStringLiteral("CREATE TABLE map_tiles (MapId INTEGER PRIMARY KEY, FileName BLOB, CreationDay INTEGER, "
                           "FileSize INTEGER, Md5 BLOB, DownloadedFilePath BLOB, Expires INTEGER, FileFlags INTEGER, "
                           "ProductIdentifier INTEGER, RemoveFile INTEGER)"));
  EXPECT_EQ(scalar("PRAGMA journal_mode"), QStringLiteral("delete"));
  EXPECT_EQ(ChartManifestDatabase::getDbRowCount(path()), 0);
  db.reset();
  // An existing empty file (no table) gets its table too; a file without the table counts 0.
  QFile::remove(path());
  ostrel::test::writeFile(path(), {});
  EXPECT_EQ(ChartManifestDatabase::getDbRowCount(path()), 0);
  EXPECT_FALSE(marinetest::processHoldsOpen(QStringLiteral("manifest.db")));
  db = ChartManifestDatabase::createMapTileDb(path());
  ASSERT_TRUE(db);
  EXPECT_TRUE(db->insertTiles({tile(1, "a.img", 1, 1)}));
  EXPECT_EQ(ChartManifestDatabase::getDbRowCount(path()), 1);
}

TEST_F(ChartManifestDatabaseTest, RowsReadBackFieldForField) {
  auto db = ChartManifestDatabase::createMapTileDb(path());
  ASSERT_TRUE(db);
  const auto info = ChartSubscriptionFileDownloadInfo::fromJson(QJsonObject{{"creationDay", 9100},
                                                                            {"downloadFilePath", "tiles\\na\\"},
                                                                            {"expires", true},
                                                                            {"fileFlags", "1A"},
                                                                            {"fileName", "T0001.img"},
                                                                            {"fileSize", 2048},
                                                                            {"mapId", 101},
                                                                            {"md5", "0F34"},
                                                                            {"productIdentifier", 7},
                                                                            {"removeFile", false}});
  const MapTile row = MapTile::fromDownloadInfo(info);
  ASSERT_TRUE(db->insertTiles({row, tile(5, "b_c.img", 1, 10)}));
  QList<MapTileRequestData> sent;
  const auto rows = db->read(&sent);
  // In table order (by map id).
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[1], row);
  EXPECT_EQ(rows[1].fileFlags, 26);
  EXPECT_EQ(rows[1].expires, 1);
  EXPECT_EQ(rows[1].downloadedFilePath, QStringLiteral("tiles\\na\\"));
  EXPECT_EQ(sent, (QList<MapTileRequestData>{{5, "b_c.img", 0}, {101, "T0001.img", 7}}));
  EXPECT_EQ(MapTile::fromJson(row.toJson()), row);

  // By name: ASCII case ignored; "_" and "%" are no wildcards.
  EXPECT_EQ(db->getByMapFileName(QStringLiteral("t0001.IMG"))->mapId, 101);
  EXPECT_TRUE(db->getByMapFileName(QStringLiteral("b_c.img")));
  EXPECT_FALSE(db->getByMapFileName(QStringLiteral("bxc.img")));
  EXPECT_FALSE(db->getByMapFileName(QStringLiteral("%")));
  EXPECT_FALSE(db->getByMapFileName(QStringLiteral("' OR 1=1 --")));

  // A map id already there is replaced, not added; the second of two equal ids wins.
  MapTile changed = row;
  changed.fileSize = 4096;
  MapTile last = changed;
  last.md5 = QStringLiteral("ffff");
  ASSERT_TRUE(db->insertTiles({changed, last}));
  EXPECT_EQ(db->read().size(), 2);
  EXPECT_EQ(*db->getByMapId(101), last);
}

TEST_F(ChartManifestDatabaseTest, FlagsAreHexadecimal) {
  struct Case {
    const char* text;
    qint64 value;
  };
  for (const Case& c : {Case{"1A", 26}, Case{"0x10", 16}, Case{"  ff", 255}, Case{"-2", -2}, Case{"+7g9", 7},
                        Case{"", 0}, Case{"zz", 0}, Case{"FFFFFFFFFFFFFFFFFF", std::numeric_limits<qint64>::max()}}) {
    EXPECT_EQ(parseFileFlags(QString::fromLatin1(c.text)), c.value) << c.text;
  }
}

TEST_F(ChartManifestDatabaseTest, OneTransactionWritesEveryRowOrNone) {
  auto db = ChartManifestDatabase::createMapTileDb(path());
  ASSERT_TRUE(db);
  ASSERT_TRUE(db->insertTiles({tile(1, "old.img", 1, 1)}));
  // A delete and its replacement go together; an empty write changes nothing.
  ASSERT_TRUE(db->writeTiles({1}, {tile(2, "new.img", 2, 2)}));
  EXPECT_TRUE(db->writeTiles({}, {}));
  EXPECT_EQ(db->read(), (QList<MapTile>{tile(2, "new.img", 2, 2)}));

  // A failing row (the table gone read-only by a trigger) rolls back the delete as well.
  sqlite3* raw = nullptr;
  sqlite3_open_v2(QFile::encodeName(path()).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  ASSERT_EQ(sqlite3_exec(raw,
                         "CREATE TRIGGER no_three BEFORE INSERT ON map_tiles WHEN NEW.MapId = 3 "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(raw);
  EXPECT_FALSE(db->writeTiles({2}, {tile(4, "d.img", 1, 1), tile(3, "c.img", 1, 1)}));
  EXPECT_EQ(db->read(), (QList<MapTile>{tile(2, "new.img", 2, 2)}));
}

}  // namespace
