#include "core/operation/OperationTypes.h"

#include <QHash>

QString phaseName(qint32 phase) {
  switch (phase) {
    case kPhaseNotStarted: return QStringLiteral("Not Started");
    case kPhasePreparing: return QStringLiteral("Preparing");
    case kPhaseBackup: return QStringLiteral("Backup");
    case kPhaseDownloading: return QStringLiteral("Downloading");
    case kPhaseBuilding: return QStringLiteral("Building");
    case kPhaseCopying: return QStringLiteral("Copying");
    case kPhaseFinalizing: return QStringLiteral("Finalizing");
    case kPhaseSucceeded: return QStringLiteral("Succeeded");
    case kPhaseFailed: return QStringLiteral("Failed");
    case kPhaseCanceled: return QStringLiteral("Canceled");
    case kPhaseWaitingForResource: return QStringLiteral("WaitingForResource");
    default: return {};
  }
}

QString operationTypeTelemetryName(quint64 type) {
  static const QHash<quint64, QString> kNames{
      {kOperationTypeSoftwareUpdate, QStringLiteral("SoftwareUpdate")},
      {kOperationTypeDeviceMapUpdate, QStringLiteral("DeviceMapUpdate")},
      {kOperationTypeGarageUpdate, QStringLiteral("GarageUpdate")},
      {kOperationTypeBackup, QStringLiteral("BackupAutomotive")},
      {kOperationTypeComputerMapUpdate, QStringLiteral("ComputerMapUpdate")},
      {kOperationTypeLanguagePack, QStringLiteral("LanguagePack")},
      {kOperationTypeRestart, QStringLiteral("Restart")},
      {kOperationTypeSyncDownload, QStringLiteral("SyncDownload")},
      {kOperationTypeSyncUpload, QStringLiteral("SyncUpload")},
      {kOperationTypeEphemeris, QStringLiteral("Ephemeris")},
      {kOperationTypePrepareGolf, QStringLiteral("PrepareGolf")},
      {kOperationTypeRequiredSoftwareUpdate, QStringLiteral("RequiredSoftwareUpdate")},
      {kOperationTypePrepareGarage, QStringLiteral("PrepareGarage")},
      {kOperationTypeFileDelete, QStringLiteral("FileDelete")},
      {kOperationTypeFileWrite, QStringLiteral("FileWrite")},
      {kOperationTypeFileRead, QStringLiteral("FileRead")},
      {kOperationTypeWifiRead, QStringLiteral("WifiRead")},
      {kOperationTypeWifiWrite, QStringLiteral("WifiWrite")},
      {kOperationTypeRemountDevice, QStringLiteral("RemountDevice")},
      {kOperationTypeEnumerateHuntingAudio, QStringLiteral("EnumerateHuntingAudio")},
      {kOperationTypeWriteHuntingAudio, QStringLiteral("WriteHuntingAudio")},
      {kOperationTypeInstallDlc, QStringLiteral("InstallDlc")},
      {kOperationTypeBrindleMapUpdate, QStringLiteral("BrindleMapUpdate")},
      {kOperationTypeReadMedia, QStringLiteral("ReadMedia")},
      {kOperationTypeWriteMedia, QStringLiteral("WriteMedia")},
      {kOperationTypeDeleteMedia, QStringLiteral("DeleteMedia")},
      {kOperationTypeWritePlaylist, QStringLiteral("WritePlaylist")},
      {kOperationTypeDeletePlaylist, QStringLiteral("DeletePlaylist")},
      {kOperationTypeReadAlbumArt, QStringLiteral("ReadAlbumArt")},
      {kOperationTypeWriteOauth, QStringLiteral("WriteOauth")},
      {kOperationTypeReadOauth, QStringLiteral("ReadOauth")},
      {kOperationTypeUniversalMapUpdate, QStringLiteral("UniversalMapUpdates")},
      {kOperationTypeMarineBulkSoftwareUpdate, QStringLiteral("MarineBulkSoftwareUpdate")},
      {kOperationTypeChartSubscriptionUpdate, QStringLiteral("ChartSubscriptionUpdate")},
      {kOperationTypeUniversalMapComputerInstall, QStringLiteral("UniversalMapComputerInstall")},
  };
  return kNames.value(type);
}
