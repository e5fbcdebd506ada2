#pragma once
// Phases, barrier bits and operation-type bits of device operations.

#include <QString>
#include <QtGlobal>

// The phase of an operation; 8, 9 and 10 mean complete.
enum OperationPhase : qint32 {
  kPhaseNotStarted = 0,
  kPhasePreparing = 1,
  kPhaseReserved = 2,  // entered by no operation
  kPhaseBackup = 3,
  kPhaseDownloading = 4,
  kPhaseBuilding = 5,
  kPhaseCopying = 6,
  kPhaseFinalizing = 7,
  kPhaseSucceeded = 8,
  kPhaseFailed = 9,
  kPhaseCanceled = 10,
  kPhaseWaitingForResource = 11,
};

// The name log lines show for a phase ("Not Started", "Preparing", ...); empty for 2 and for
// numbers outside the table.
QString phaseName(qint32 phase);
inline bool isCompletePhase(qint32 phase) {
  return phase == kPhaseSucceeded || phase == kPhaseFailed || phase == kPhaseCanceled;
}

// Barrier bits: a bit is set while its condition holds.
inline constexpr quint64 kBarrierDownloadPending = 1;
inline constexpr quint64 kBarrierMapUpdateNotDownloading = 2;
inline constexpr quint64 kBarrierDeviceNotMounted = 4;
inline constexpr quint64 kBarrierNoDeviceAccess = 8;
inline constexpr quint64 kBarrierInstallOptionsRequested = 16;
inline constexpr quint64 kBarrierDeviceRestart = 32;
inline constexpr quint64 kBarrierSyncUploadDone = 64;
inline constexpr quint64 kBarrierWaitingForOperations = 256;
inline constexpr quint64 kBarrierWaitingForReconnection = 512;
inline constexpr quint64 kBarrierFirstCustom = quint64(1) << 11;

// Operation-type bits; each token carries exactly one.
inline constexpr quint64 kOperationTypeSoftwareUpdate = 0x1;
inline constexpr quint64 kOperationTypeDeviceMapUpdate = 0x2;
inline constexpr quint64 kOperationTypeGarageUpdate = 0x4;
inline constexpr quint64 kOperationTypeBackup = 0x8;
inline constexpr quint64 kOperationTypeComputerMapUpdate = 0x10;
inline constexpr quint64 kOperationTypeLanguagePack = 0x20;
inline constexpr quint64 kOperationTypeDeviceAttached = 0x40;
inline constexpr quint64 kOperationTypeRestart = 0x80;
inline constexpr quint64 kOperationTypeRestore = 0x100;
inline constexpr quint64 kOperationTypeTransfer = 0x200;
inline constexpr quint64 kOperationTypeSyncDownload = 0x400;
inline constexpr quint64 kOperationTypeSyncUpload = 0x800;
inline constexpr quint64 kOperationTypeEphemeris = 0x1000;
inline constexpr quint64 kOperationTypePrepareGolf = 0x2000;
inline constexpr quint64 kOperationTypeRequiredSoftwareUpdate = 0x4000;
inline constexpr quint64 kOperationTypePrepareGarage = 0x8000;
inline constexpr quint64 kOperationTypeFileDelete = 0x10000;
inline constexpr quint64 kOperationTypeSyncDownloadApp = 0x20000;
inline constexpr quint64 kOperationTypeReadAppSettings = 0x40000;  // also reading a file
inline constexpr quint64 kOperationTypeWriteAppSettings = 0x80000;
inline constexpr quint64 kOperationTypeDeleteZantrioApp = 0x100000;
inline constexpr quint64 kOperationTypeFileWrite = 0x200000;
inline constexpr quint64 kOperationTypeFileRead = 0x400000;
inline constexpr quint64 kOperationTypeReadFitSettings = 0x800000;
inline constexpr quint64 kOperationTypeWriteFitSettings = 0x1000000;
inline constexpr quint64 kOperationTypeWifiRead = 0x2000000;
inline constexpr quint64 kOperationTypeWifiWrite = 0x4000000;
inline constexpr quint64 kOperationTypeRemountDevice = 0x8000000;
inline constexpr quint64 kOperationTypeEnumerateHuntingAudio = 0x10000000;
inline constexpr quint64 kOperationTypeWriteHuntingAudio = 0x20000000;
inline constexpr quint64 kOperationTypeInstallDlc = 0x40000000;
inline constexpr quint64 kOperationTypeChartInstall = 0x80000000;
inline constexpr quint64 kOperationTypeTrueUp = 0x100000000;
inline constexpr quint64 kOperationTypeBrindleMapUpdate = 0x200000000;
inline constexpr quint64 kOperationTypeReadMedia = 0x400000000;
inline constexpr quint64 kOperationTypeWriteMedia = 0x800000000;
inline constexpr quint64 kOperationTypeDeleteMedia = 0x1000000000;
inline constexpr quint64 kOperationTypeWritePlaylist = 0x2000000000;
inline constexpr quint64 kOperationTypeDeletePlaylist = 0x4000000000;
inline constexpr quint64 kOperationTypeReadAlbumArt = 0x8000000000;
inline constexpr quint64 kOperationTypeWriteOauth = 0x10000000000;
inline constexpr quint64 kOperationTypeReadOauth = 0x20000000000;
inline constexpr quint64 kOperationTypeUniversalMapUpdate = 0x80000000000;
inline constexpr quint64 kOperationTypeMarineBulkSoftwareUpdate = 0x100000000000;
inline constexpr quint64 kOperationTypeChartSubscriptionUpdate = 0x200000000000;
inline constexpr quint64 kOperationTypeUniversalMapComputerInstall = 0x400000000000;
inline constexpr quint64 kOperationTypeUpdatableSdCardMapUpdate = 0x800000000000;
// Every type bit above (a selection mask that takes all operations).
inline constexpr quint64 kOperationTypeAll = ~quint64(0);

// The name an operation of the type reports to the usage telemetry ("SoftwareUpdate", ...);
// empty for types that report nothing.
QString operationTypeTelemetryName(quint64 type);
