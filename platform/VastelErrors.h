#pragma once
// Errors of the system's own making ("VastelErrorDomain"), each with its message as description.

#include "platform/Error.h"

inline constexpr const char kVastelErrorDomain[] = "VastelErrorDomain";

enum VastelErrorCode : qint64 {
  // A feature this build does not have (its calls answer with it until it exists).
  kVastelFeatureNotAvailableError = 0,
  // Refused before anything was sent: an address that is not https, or nothing set up to answer.
  kVastelRequestRefusedError = 1,
  // A device image larger than the limit.
  kVastelImageTooLargeError = 2,
  // A device image of another type than PNG or JPEG.
  kVastelImageTypeError = 3,
  // The computer's disk is full (the error it replaces is the underlying error).
  kVastelDiskFullError = 99,
  // A map image could not be built.
  kVastelMapImageBuildError = 100,
  // Not enough room on the device or its card.
  kVastelDeviceSpaceError = 103,
  // A continue request that does not match the question the operation waits on.
  kVastelIncorrectContinueError = 104,
  // The device names no place where a map content would go.
  kVastelNoInstallPathError = 105,
  // A content install has no place on the device to go (a file of that name is there).
  kVastelNoInstallOptionError = 106,
  // Files of a download set could not all be fetched.
  kVastelDownloadFailedError = 200,
  // A software header could not be stripped from a downloaded file.
  kVastelStripHeaderError = 201,
  // A device file operation with nothing to write: no file list for a garage item, no file for
  // a set of device files.
  kVastelNothingToTransferError = 201,
  // A sign-on ticket that the fitness service did not exchange for a token.
  kVastelTicketExchangeFailedError = 202,
  // Activity sync: another activity tracker is the user's preferred one.
  kVastelActivityTrackerConflictError = 203,
  // Activity sync: some activity files could not be uploaded.
  kVastelPartialSyncUploadError = 204,
  // Activity sync: the device's app storage or app count is at its limit.
  kVastelAppStorageLimitError = 207,
  kVastelAppCountLimitError = 208,
  // Activity sync: a one-app download sync whose app is not in the device's queue.
  kVastelAppMessageNotFoundError = 205,
  // Activity sync: another program holds the ANT stick.
  kVastelAntStickHeldError = 209,
  // An empty reply where a body was needed.
  kVastelNothingToDeserializeError = 210,
  // Activity sync: some files could not be read from the device.
  kVastelPartialSyncDownloadError = 211,
  // The device is not connected when a device file operation starts its work.
  kVastelDeviceNotConnectedError = 206,
  // A device's Wi-Fi or sign-in set-up file that is empty or does not parse.
  kVastelProvisioningFileError = 212,
  // The device declares no sound slots (no "HuntingAudio" data type).
  kVastelNoHuntingAudioError = 213,
  // A sound file to write that is not on the computer.
  kVastelAudioFileMissingError = 214,
  // A 401 reply caused by the computer's clock.
  kVastelIncorrectComputerTimeError = 215,
  // Activity sync: the totals of the user's devices could not be brought together.
  kVastelTrueUpFailedError = 216,
  // A JSON reply without the keys a strict reader needs (geolocation, consent).
  kVastelInvalidJSONResponseError = 217,
  // No consent text in any locale.
  kVastelInvalidConsentContentError = 218,
  // A consent check that ended with a withdrawn consent, or without the web service; in the
  // activity sync, an upload that needs a consent the user has not given (the service answered 412).
  kVastelConsentNotGrantedError = 219,
  // A consent question that ended without an answer, or a consent state that could not be read.
  kVastelConsentUnansweredError = 220,
  // Activity sync: a queued file of a data type the device does not take.
  kVastelDataTypeNotSupportedError = 250,
  // Activity sync: an app could not be installed on the device.
  kVastelAppCannotInstallError = 251,
  // Activity sync: the fitness service did not confirm an uploaded activity (an acknowledgement
  // that failed, or did not come in time).
  kVastelActivityAcknowledgementError = 252,
  // Activity sync: some activity files could not be uploaded, every failed one refused as
  // unauthorized.
  kVastelPartialSyncUnauthorizedError = 253,
  // A required-software pass that failed without an error of its own.
  kVastelUnknownOperationFailureError = 301,
  // A device that did not come back with new software within the restart limit.
  kVastelDeviceRestartTimeoutError = 302,
  // A file copied off a device (or back) that does not match its original in size or MD5.
  kVastelBackupMismatchError = 303,
  // Backed-up device files that could not all be put back; they stay on the computer.
  kVastelRestoreIncompleteError = 304,
  // A backup refused before its copy: the computer has less free room where backups are kept
  // than the files it would copy.
  kVastelBackupComputerSpaceError = 306,
  // A file read from a device that is not there, or could not be read.
  kVastelDeviceFileMissingError = 230,
  // A backup that the device's backup folder does not hold.
  kVastelUnknownBackupError = 231,
  // A path or name from a device or a server answer that could lead out of its folder.
  kVastelUnsafePathError = 305,
  // No fitness-service sign-in data.
  kVastelNoFitnessSignInError = 401,
  // A marine request without a value it needs (customer GUID, locale, region, part number, paths).
  kVastelMissingValueError = 601,
  // The chart-install volume checks: the volume is not writable (602), its file-system figures
  // cannot be read (603), it is larger than a chart card may be (604), too little room on the
  // computer (605) or on the volume (606), a supplementary map image that may not be replaced (607).
  kVastelChartVolumeNotWritableError = 602,
  kVastelChartVolumeUnreadableError = 603,
  kVastelChartVolumeTooLargeError = 604,
  kVastelChartComputerSpaceError = 605,
  kVastelChartVolumeSpaceError = 606,
  kVastelChartSupplementaryMapError = 607,
  // A chart install's written files could not be given their final names.
  kVastelChartFinalizeError = 608,
  // The fitness account has moved to another data centre.
  kVastelAccountMigratedError = 609,
  // The device is linked to another user's fitness account.
  kVastelDeviceOfOtherUserError = 610,
  // The fitness account is being moved.
  kVastelAccountMigratingError = 611,
  // A media file or playlist file could not be deleted from the device.
  kVastelMediaDeleteError = 700,
};

// An error of the system's own domain with its message as description.
inline Error vastelError(VastelErrorCode code, const QString& message) {
  return Error::errorWithDomain(QString::fromLatin1(kVastelErrorDomain), code, message);
}
