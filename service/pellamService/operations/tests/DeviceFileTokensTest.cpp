// The tokens of the operations, as the families' token tables make them from their declarations:
// every identifier and type bit (the user interface finds and selects operations by them), GUIDs
// that make every read its own operation while repeated deletes stay one.

#include "core/operation/OperationTypes.h"
#include "service/pellamService/hunting/HuntingTokens.h"
#include "service/pellamService/operations/DLC/DLCTokens.h"
#include "service/pellamService/operations/DeviceTokens.h"
#include "service/pellamService/operations/TokenParts.h"
#include "service/pellamService/operations/backup/BackupTokens.h"
#include "service/pellamService/operations/brindle/BrindleTokens.h"
#include "service/pellamService/operations/filetransfer/FileTransferTokens.h"
#include "service/pellamService/operations/firmware/FirmwareTokens.h"
#include "service/pellamService/operations/languagepacks/LanguagePacksTokens.h"
#include "service/pellamService/operations/map/MapTokens.h"
#include "service/pellamService/operations/marine/MarineTokens.h"
#include "service/pellamService/operations/mediatransfer/MediaTransferTokens.h"
#include "service/pellamService/operations/settings/SettingsTokens.h"
#include "service/pellamService/operations/store/StoreTokens.h"
#include "service/pellamService/operations/sync/SyncTokens.h"
#include "service/pellamService/operations/wifi/WifiTokens.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace tokens = operation_tokens;

TEST(DeviceFileTokens, EveryOperationOfTheTable) {
  const QString g = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  const QDateTime date(QDate(2021, 3, 4), QTime(17, 5, 9), QTimeZone::utc());
  struct Case {
    OperationToken token;
    const char* identifier;
    quint64 type;
  };
  const Case cases[] = {
      {tokens::readFile(7, QStringLiteral("Apps/A.set"), g),
       "ReadFile-7-6F9619FF-8B86-D011-B42D-00C04FC964FF-Apps/A.set", 0x40000},
      {tokens::deleteFile(7, QStringLiteral("Apps/A.prg")), "DeleteFile-7-Apps/A.prg", 0x10000},
      {tokens::writeFile(7, g), "WriteFileOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x200000},
      {tokens::remountToMassStorage(7, g), "RemountToMassStorageOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF",
       0x8000000},
      {tokens::backup(7), "Backup-7", 0x8},
      {tokens::restore(date, 7), "Restore-2021-03-04 17:05:09 +0000-7", 0x100},
      {tokens::transfer(date, 7), "Transfer-2021-03-04 17:05:09 +0000-7", 0x200},
      {tokens::readMediaFiles(7, g), "ReadMediaFilesOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x400000000},
      {tokens::loadDeviceAlbumArt(7, g), "LoadDeviceAlbumArtOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF",
       0x8000000000},
      {tokens::writeMediaFiles(7, g), "WriteMediaFilesOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x800000000},
      {tokens::removeMediaFiles(7, g), "RemoveMediaFilesOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF",
       0x1000000000},
      {tokens::writeMediaPlaylists(7, g), "WriteMediaPlaylistsOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF",
       0x2000000000},
      {tokens::removeMediaPlaylists(7, g), "RemoveMediaPlaylistsOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF",
       0x4000000000},
      {tokens::garage(QStringLiteral("veh-2"), 7), "Garage-veh-2-7", 0x4},
      {tokens::prepareGarage(7), "PrepareGarage-7", 0x8000},
      {tokens::readAppSettings(7, g), "ReadAppSettings-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x40000},
      {tokens::writeAppSettings(7, g), "WriteAppSettings-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x80000},
      {tokens::deleteZantrioApp(7, QStringLiteral("APP-1")), "DeleteZantrioApp-7-APP-1", 0x100000},
      {tokens::writeHuntingFiles(7, g), "WriteHuntingFilesOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x200000},
      {tokens::readFitSettings(7, g), "ReadFitSetting-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x800000},
      {tokens::writeFitSettings(7), "WriteFitSettingsOperation-7", 0x1000000},
      {tokens::readWifiSettings(7, g), "ReadWifiSettings-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x2000000},
      {tokens::writeWifiSettings(7, g), "WriteWifiSettingss-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x4000000},
      {tokens::enumerateHuntingAudio(7, g), "EnumerateHuntingAudioOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF",
       0x10000000},
      {tokens::writeHuntingAudio(7, 3, g), "WriteHuntingAudioOperation-7-slot3-6F9619FF-8B86-D011-B42D-00C04FC964FF",
       0x20000000},
      {tokens::writeOauthSettings(7, g), "WriteOauthOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x10000000000},
      {tokens::readOauthSettings(7, g), "ReadOauthSettings-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x20000000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.token.identifier().toStdString(), c.identifier);
    EXPECT_EQ(c.token.operationType(), c.type) << c.identifier;
  }
  // An identifier that holds "%" signs is taken as it is.
  EXPECT_EQ(tokens::garage(QStringLiteral("a%2b"), 7).identifier(), QStringLiteral("Garage-a%2b-7"));
  // A backup date in any time zone names the same instant.
  EXPECT_EQ(tokens::restore(date.toTimeZone(QTimeZone("Europe/Berlin")), 7), tokens::restore(date, 7));
}

TEST(DeviceFileTokens, ReadsAreEachTheirOwnWhileDeletesOfOnePathAreOne) {
  const QString path = QStringLiteral("Apps/Settings/A.set");
  EXPECT_NE(tokens::readFile(7, path), tokens::readFile(7, path));
  EXPECT_EQ(tokens::deleteFile(7, path), tokens::deleteFile(7, path));
  EXPECT_NE(tokens::deleteFile(7, path), tokens::deleteFile(8, path));
  // A GUID is an upper-case UUID.
  const QString guid = tokens::newGuid();
  EXPECT_EQ(guid.size(), 36);
  EXPECT_EQ(guid, guid.toUpper());
}

TEST(OperationTokens, EveryOtherFamilysOperation) {
  const QString g = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
  struct Case {
    OperationToken token;
    const char* identifier;
    quint64 type;
  };
  const Case cases[] = {
      {tokens::deviceAttached(7), "DeviceAttached-7", 0x40},
      {tokens::software(QStringLiteral("006-B1234-00"), 7), "Software-006-B1234-00-7", 0x1},
      {tokens::requiredSoftware(7), "RequiredSoftware-7", 0x4000},
      {tokens::duzoraSoftware(7, kOperationTypeSoftwareUpdate), "DuzoraSoftwareOperation-7", 0x1},
      {tokens::duzoraSoftware(7, kOperationTypeRequiredSoftwareUpdate), "DuzoraSoftwareOperation-7", 0x4000},
      {tokens::languagePack(QStringLiteral("de_DE"), 7), "LanguagePack-de_DE-7", 0x20},
      {tokens::mapUpdate(QStringLiteral("MAP-2024.10"), 7), "MapUpdate-MAP-2024.10-7", 0x2},
      {tokens::computerMap(QStringLiteral("MAP-2024.10"), 7), "ComputerMap-MAP-2024.10-7", 0x10},
      {tokens::prepareGolf(7), "PrepareGolf-7", 0x2000},
      {tokens::universalMapUpdate(7, g), "UniversalMapUpdateOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF",
       0x80000000000},
      {tokens::universalMapInstallToComputer(7, g),
       "UniversalMapInstallToComputerOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x400000000000},
      {tokens::updatableSdCardMapUpdate(QStringLiteral("CARD-9"), g),
       "UpdatableSdCardMapUpdateOperation-CARD-9-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x800000000000},
      {tokens::installDLC(7, g), "InstallDLCOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x40000000},
      {tokens::brindleMapUpdate(QStringLiteral("SEC-4"), 7), "BrindleMapUpdate-SEC-4-7", 0x200000000},
      {tokens::marineBulkSoftwareUpdate(g), "MarineBulkSoftwareUpdateOperation-6F9619FF-8B86-D011-B42D-00C04FC964FF",
       0x100000000000},
      {tokens::chartSubscriptionUpdate(g), "ChartSubscriptionUpdateOperation-6F9619FF-8B86-D011-B42D-00C04FC964FF",
       0x200000000000},
      {tokens::chartInstall(QStringLiteral("CUST-1")), "ChartInstallOperation-CUST-1", 0x80000000},
      {tokens::ephemeris(7), "Ephemeris-7", 0x1000},
      {tokens::syncDownload(7), "SyncDownload-7", 0x400},
      {tokens::syncDownloadForApp(7, QStringLiteral("app-3")), "SyncDownload-7-app-3", 0x20000},
      {tokens::syncUpload(7), "SyncUpload-7", 0x800},
      {tokens::trueUp(7, g), "TrueUpOperation-7-6F9619FF-8B86-D011-B42D-00C04FC964FF", 0x100000000},
      {tokens::syncDownloadFile(7, 12345678901ull), "SyncDownloadFile-7-12345678901", 0x400},
      // Unit ids are unsigned 32 bits: the largest is written as it is.
      {tokens::syncUpload(4294967295u), "SyncUpload-4294967295", 0x800},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.token.identifier().toStdString(), c.identifier);
    EXPECT_EQ(c.token.operationType(), c.type) << c.identifier;
  }
  // A part number from the web service that holds "%2" is part of the identifier as it is: the
  // unit id after it takes its own place only.
  EXPECT_EQ(tokens::software(QStringLiteral("006-B%2"), 7).identifier(), QStringLiteral("Software-006-B%2-7"));
  // Tokens made without a GUID of their own get a new one each.
  EXPECT_NE(tokens::trueUp(7), tokens::trueUp(7));
  EXPECT_EQ(tokens::syncUpload(7), tokens::syncUpload(7));
}
