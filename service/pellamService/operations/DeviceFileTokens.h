#pragma once
// The tokens of the device file, settings, media and app operations, in one table: each maker
// builds one operation's identifier and gives it its type bit. The user interface and the
// operation service find, compare and cancel these operations by token and select them by type
// bit, so the identifiers are part of the interface, spelled as they stand (the Wi-Fi write's
// "WriteWifiSettingss" too).
//
// Identifiers that hold a GUID are unique per operation; the others are equal for repeated
// requests on the same device (and the same path, app, backup or item). A GUID is an upper-case
// UUID; tests pass their own.
//
//   operation                       identifier                                         type bit
//   ReadFileOperation               ReadFile-<unit>-<GUID>-<device path>               0x40000
//   DeleteFileOperation             DeleteFile-<unit>-<device path>                    0x10000
//   WriteFileOperation              WriteFileOperation-<unit>-<GUID>                   0x200000
//   RemountToMassStorageOperation   RemountToMassStorageOperation-<unit>-<GUID>        0x8000000
//   BackupOperation                 Backup-<unit>                                      0x8
//   RestoreOperation                Restore-<backup date>-<unit>                       0x100
//   TransferOperation               Transfer-<backup date>-<unit>                      0x200
//   ReadMediaFilesOperation         ReadMediaFilesOperation-<unit>-<GUID>              0x400000000
//   LoadDeviceAlbumArtOperation     LoadDeviceAlbumArtOperation-<unit>-<GUID>          0x8000000000
//   WriteMediaFilesOperation        WriteMediaFilesOperation-<unit>-<GUID>             0x800000000
//   RemoveMediaFilesOperation       RemoveMediaFilesOperation-<unit>-<GUID>            0x1000000000
//   WriteMediaPlaylistsOperation    WriteMediaPlaylistsOperation-<unit>-<GUID>         0x2000000000
//   RemoveMediaPlaylistsOperation   RemoveMediaPlaylistsOperation-<unit>-<GUID>        0x4000000000
//   GarageOperation                 Garage-<item identifier>-<unit>                    0x4
//   PrepareGarageOperation          PrepareGarage-<unit>                               0x8000
//   ReadAppSettingsOperation        ReadAppSettings-<unit>-<GUID>                      0x40000
//   WriteAppSettingsOperation       WriteAppSettings-<unit>-<GUID>                     0x80000
//   DeleteZantrioAppOperation       DeleteZantrioApp-<unit>-<app id>                   0x100000
//   WriteHuntingFilesOperation      WriteHuntingFilesOperation-<unit>-<GUID>           0x200000
//   ReadFitSettingsOperation        ReadFitSetting-<unit>-<GUID>                       0x800000
//   WriteFitSettingsOperation       WriteFitSettingsOperation-<unit>                   0x1000000
//   ReadWifiSettingsOperation       ReadWifiSettings-<unit>-<GUID>                     0x2000000
//   WriteWifiSettingsOperation      WriteWifiSettingss-<unit>-<GUID>                   0x4000000
//   EnumerateHuntingAudioOperation  EnumerateHuntingAudioOperation-<unit>-<GUID>       0x10000000
//   WriteHuntingAudioOperation      WriteHuntingAudioOperation-<unit>-slot<n>-<GUID>   0x20000000
//   WriteOauthSettingsOperation     WriteOauthOperation-<unit>-<GUID>                  0x10000000000
//   ReadOauthSettingsOperation      ReadOauthSettings-<unit>-<GUID>                    0x20000000000
//
// Two type bits are shared: 0x40000 by the file read and the app-settings read, 0x200000 by the
// single-file write and the hunting-file write. The media operations and the sign-in file
// operations report to the usage telemetry under the name of their type bit
// (operationTypeTelemetryName); the others report nothing.

#include "core/operation/OperationToken.h"

#include <QDateTime>
#include <QString>

namespace device_file_tokens {

// A new GUID: an upper-case UUID without braces.
QString newGuid();
// A backup's date as the restore and transfer identifiers show it: "yyyy-MM-dd HH:mm:ss +0000"
// in UTC.
QString backupDateText(const QDateTime& date);

OperationToken readFile(quint32 unitID, const QString& path, const QString& guid = newGuid());
OperationToken deleteFile(quint32 unitID, const QString& path);
OperationToken writeFile(quint32 unitID, const QString& guid = newGuid());
OperationToken remountToMassStorage(quint32 unitID, const QString& guid = newGuid());
OperationToken backup(quint32 unitID);
OperationToken restore(const QDateTime& backupDate, quint32 unitID);
OperationToken transfer(const QDateTime& backupDate, quint32 unitID);
OperationToken readMediaFiles(quint32 unitID, const QString& guid = newGuid());
OperationToken loadDeviceAlbumArt(quint32 unitID, const QString& guid = newGuid());
OperationToken writeMediaFiles(quint32 unitID, const QString& guid = newGuid());
OperationToken removeMediaFiles(quint32 unitID, const QString& guid = newGuid());
OperationToken writeMediaPlaylists(quint32 unitID, const QString& guid = newGuid());
OperationToken removeMediaPlaylists(quint32 unitID, const QString& guid = newGuid());
OperationToken garage(const QString& itemIdentifier, quint32 unitID);
OperationToken prepareGarage(quint32 unitID);
OperationToken readAppSettings(quint32 unitID, const QString& guid = newGuid());
OperationToken writeAppSettings(quint32 unitID, const QString& guid = newGuid());
OperationToken deleteZantrioApp(quint32 unitID, const QString& appID);
OperationToken writeHuntingFiles(quint32 unitID, const QString& guid = newGuid());
OperationToken readFitSettings(quint32 unitID, const QString& guid = newGuid());
OperationToken writeFitSettings(quint32 unitID);
OperationToken readWifiSettings(quint32 unitID, const QString& guid = newGuid());
OperationToken writeWifiSettings(quint32 unitID, const QString& guid = newGuid());
OperationToken enumerateHuntingAudio(quint32 unitID, const QString& guid = newGuid());
OperationToken writeHuntingAudio(quint32 unitID, qint32 slot, const QString& guid = newGuid());
OperationToken writeOauthSettings(quint32 unitID, const QString& guid = newGuid());
OperationToken readOauthSettings(quint32 unitID, const QString& guid = newGuid());

}  // namespace device_file_tokens
