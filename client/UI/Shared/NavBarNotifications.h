#pragma once
// What every part tells the navigation bar without holding it: the notifications the bar
// listens for on platform::NotificationCenter (with their keys), and the failures of syncs and
// update checks the bar reports itself, so that a page need not report them again.

#include "DeviceLib/DeviceErrors.h"
#include "platform/URLErrors.h"
#include "platform/VastelErrors.h"

#include <QtGlobal>

inline constexpr char kNavBarNicknameNotification[] = "DodozeNavBarNicknameNotification";
inline constexpr char kNavigateToDeviceNotification[] = "NavigateToDeviceNotification";
inline constexpr char kNavigateToDeviceNotificationDeviceKey[] = "NavigateToDeviceNotificationDeviceKey";
inline constexpr char kNavigateToDeviceNotificationSyncKey[] = "NavigateToDeviceNotificationSyncKey";
inline constexpr char kNavigateToDeviceNotificationForceKey[] = "NavigateToDeviceNotificationForceKey";
inline constexpr char kNavigateToAccountNotification[] = "NavigateToAccountNotification";
inline constexpr char kNavigateToAccountNotificationAccountKey[] = "NavigateToAccountNotificationAccountKey";
inline constexpr char kMarineDeviceRegistrationStatusKey[] = "MarineDeviceRegistrationStatusKey";
inline constexpr char kExternallyLaunchedUpdaterNotification[] = "ExternallyLaunchedUpdaterNotification";
inline constexpr char kExternallyLaunchedOrderNotification[] = "ExternallyLaunchedOrderNotification";
inline constexpr char kFailedToSetDeviceAsPrimaryTrackerNotification[] =
    "FailedToSetDeviceAsPrimaryTrackerNotification";

namespace nav_bar {

// The codes of sync and update-check failures the bar reports itself.
enum class ReportedError : qint64 {
  ActivityTrackerConflict = kVastelActivityTrackerConflictError,
  PartialSync = kVastelPartialSyncUploadError,
  AppStorageLimit = kVastelAppStorageLimitError,
  AppCountLimit = kVastelAppCountLimitError,
  AntStickHeld = kVastelAntStickHeldError,
  PartialSyncData = kVastelPartialSyncDownloadError,
  IncorrectTime = kVastelIncorrectComputerTimeError,
  PartialSyncFiles = kVastelTrueUpFailedError,
  AppCannotInstall = kVastelAppCannotInstallError,
  PartialSyncApps = kVastelPartialSyncUnauthorizedError,
  AuthorisationMissing = kHttpStatusUnauthorized,
  AuthorisationRefused = kHttpStatusForbidden,
  AntPairingNeeded = kDeviceErrorAntAuthenticationRequired,
};

// Whether the bar reports this error code itself (one of ReportedError).
bool handlesError(qint64 code);

}  // namespace nav_bar
