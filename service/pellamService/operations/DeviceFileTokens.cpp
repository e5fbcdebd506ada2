#include "service/pellamService/operations/DeviceFileTokens.h"

#include "core/operation/OperationTypes.h"

#include <QTimeZone>
#include <QUuid>

namespace device_file_tokens {
namespace {

// "<kind>-<unit>-<guid>", the identifiers made of a "%u-%@" part.
OperationToken unitAndGuid(const char* kind, quint32 unitID, const QString& guid, quint64 type) {
  return OperationToken(QStringLiteral("%1-%2-%3").arg(QLatin1String(kind)).arg(unitID).arg(guid), type);
}

}  // namespace

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

QString backupDateText(const QDateTime& date) {
  return date.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

OperationToken readFile(quint32 unitID, const QString& path, const QString& guid) {
  return OperationToken(QStringLiteral("ReadFile-%1-%2-%3").arg(unitID).arg(guid, path), kOperationTypeReadAppSettings);
}
OperationToken deleteFile(quint32 unitID, const QString& path) {
  return OperationToken(QStringLiteral("DeleteFile-%1-%2").arg(unitID).arg(path), kOperationTypeFileDelete);
}
OperationToken writeFile(quint32 unitID, const QString& guid) {
  return unitAndGuid("WriteFileOperation", unitID, guid, kOperationTypeFileWrite);
}
OperationToken remountToMassStorage(quint32 unitID, const QString& guid) {
  return unitAndGuid("RemountToMassStorageOperation", unitID, guid, kOperationTypeRemountDevice);
}
OperationToken backup(quint32 unitID) {
  return OperationToken(QStringLiteral("Backup-%1").arg(unitID), kOperationTypeBackup);
}
OperationToken restore(const QDateTime& backupDate, quint32 unitID) {
  return OperationToken(QStringLiteral("Restore-%1-%2").arg(backupDateText(backupDate)).arg(unitID),
                        kOperationTypeRestore);
}
OperationToken transfer(const QDateTime& backupDate, quint32 unitID) {
  return OperationToken(QStringLiteral("Transfer-%1-%2").arg(backupDateText(backupDate)).arg(unitID),
                        kOperationTypeTransfer);
}
OperationToken readMediaFiles(quint32 unitID, const QString& guid) {
  return unitAndGuid("ReadMediaFilesOperation", unitID, guid, kOperationTypeReadMedia);
}
OperationToken loadDeviceAlbumArt(quint32 unitID, const QString& guid) {
  return unitAndGuid("LoadDeviceAlbumArtOperation", unitID, guid, kOperationTypeReadAlbumArt);
}
OperationToken writeMediaFiles(quint32 unitID, const QString& guid) {
  return unitAndGuid("WriteMediaFilesOperation", unitID, guid, kOperationTypeWriteMedia);
}
OperationToken removeMediaFiles(quint32 unitID, const QString& guid) {
  return unitAndGuid("RemoveMediaFilesOperation", unitID, guid, kOperationTypeDeleteMedia);
}
OperationToken writeMediaPlaylists(quint32 unitID, const QString& guid) {
  return unitAndGuid("WriteMediaPlaylistsOperation", unitID, guid, kOperationTypeWritePlaylist);
}
OperationToken removeMediaPlaylists(quint32 unitID, const QString& guid) {
  return unitAndGuid("RemoveMediaPlaylistsOperation", unitID, guid, kOperationTypeDeletePlaylist);
}
OperationToken garage(const QString& itemIdentifier, quint32 unitID) {
  return OperationToken(QStringLiteral("Garage-%1-%2").arg(itemIdentifier, QString::number(unitID)),
                        kOperationTypeGarageUpdate);
}
OperationToken prepareGarage(quint32 unitID) {
  return OperationToken(QStringLiteral("PrepareGarage-%1").arg(unitID), kOperationTypePrepareGarage);
}
OperationToken readAppSettings(quint32 unitID, const QString& guid) {
  return unitAndGuid("ReadAppSettings", unitID, guid, kOperationTypeReadAppSettings);
}
OperationToken writeAppSettings(quint32 unitID, const QString& guid) {
  return unitAndGuid("WriteAppSettings", unitID, guid, kOperationTypeWriteAppSettings);
}
OperationToken deleteZantrioApp(quint32 unitID, const QString& appID) {
  return unitAndGuid("DeleteZantrioApp", unitID, appID, kOperationTypeDeleteZantrioApp);
}
OperationToken writeHuntingFiles(quint32 unitID, const QString& guid) {
  return unitAndGuid("WriteHuntingFilesOperation", unitID, guid, kOperationTypeFileWrite);
}
OperationToken readFitSettings(quint32 unitID, const QString& guid) {
  return unitAndGuid("ReadFitSetting", unitID, guid, kOperationTypeReadFitSettings);
}
OperationToken writeFitSettings(quint32 unitID) {
  return OperationToken(QStringLiteral("WriteFitSettingsOperation-%1").arg(unitID), kOperationTypeWriteFitSettings);
}
OperationToken readWifiSettings(quint32 unitID, const QString& guid) {
  return unitAndGuid("ReadWifiSettings", unitID, guid, kOperationTypeWifiRead);
}
OperationToken writeWifiSettings(quint32 unitID, const QString& guid) {
  return unitAndGuid("WriteWifiSettingss", unitID, guid, kOperationTypeWifiWrite);
}
OperationToken enumerateHuntingAudio(quint32 unitID, const QString& guid) {
  return unitAndGuid("EnumerateHuntingAudioOperation", unitID, guid, kOperationTypeEnumerateHuntingAudio);
}
OperationToken writeHuntingAudio(quint32 unitID, qint32 slot, const QString& guid) {
  return OperationToken(QStringLiteral("WriteHuntingAudioOperation-%1-slot%2-%3").arg(unitID).arg(slot).arg(guid),
                        kOperationTypeWriteHuntingAudio);
}
OperationToken writeOauthSettings(quint32 unitID, const QString& guid) {
  return unitAndGuid("WriteOauthOperation", unitID, guid, kOperationTypeWriteOauth);
}
OperationToken readOauthSettings(quint32 unitID, const QString& guid) {
  return unitAndGuid("ReadOauthSettings", unitID, guid, kOperationTypeReadOauth);
}

}  // namespace device_file_tokens
