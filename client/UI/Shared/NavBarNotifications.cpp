#include "client/UI/Shared/NavBarNotifications.h"

namespace nav_bar {

namespace {

constexpr ReportedError kReportedErrors[] = {
    ReportedError::ActivityTrackerConflict, ReportedError::PartialSync,          ReportedError::AppStorageLimit,
    ReportedError::AppCountLimit,           ReportedError::AntStickHeld,         ReportedError::PartialSyncData,
    ReportedError::IncorrectTime,           ReportedError::PartialSyncFiles,     ReportedError::AppCannotInstall,
    ReportedError::PartialSyncApps,         ReportedError::AuthorisationMissing, ReportedError::AuthorisationRefused,
    ReportedError::AntPairingNeeded};

}  // namespace

bool handlesError(qint64 code) {
  for (ReportedError handled : kReportedErrors)
    if (qint64(handled) == code) return true;
  return false;
}

}  // namespace nav_bar
