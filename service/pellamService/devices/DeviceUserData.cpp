#include "service/pellamService/devices/DeviceUserData.h"

// ---- Rates.

double DeviceUserData::historicalTransferRate() const {
  std::lock_guard lock(mUserMutex);
  return mUser.historicalTransferRate;
}

double DeviceUserData::historicalMediaTransferRate() const {
  std::lock_guard lock(mUserMutex);
  return mUser.historicalMediaTransferRate;
}

void DeviceUserData::setHistoricalTransferRate(double rate) {
  std::lock_guard lock(mUserMutex);
  mUser.historicalTransferRate = rate;
}

void DeviceUserData::setHistoricalMediaTransferRate(double rate) {
  std::lock_guard lock(mUserMutex);
  mUser.historicalMediaTransferRate = rate;
}

// ---- User settings, history and check state.

#define USER_ACCESSORS(Type, getter, setter, field) \
  Type DeviceUserData::getter() const {             \
    std::lock_guard lock(mUserMutex);               \
    return mUser.field;                             \
  }                                                 \
  void DeviceUserData::setter(Type value) {         \
    std::lock_guard lock(mUserMutex);               \
    mUser.field = value;                            \
  }
#define USER_OBJECT_ACCESSORS(Type, getter, setter, field) \
  Type DeviceUserData::getter() const {                    \
    std::lock_guard lock(mUserMutex);                      \
    return mUser.field;                                    \
  }                                                        \
  void DeviceUserData::setter(const Type& value) {         \
    std::lock_guard lock(mUserMutex);                      \
    mUser.field = value;                                   \
  }

USER_ACCESSORS(bool, autoBackupEnabled, setAutoBackupEnabled, autoBackupEnabled)
USER_ACCESSORS(std::optional<bool>, deleteFitnessFilesAfterTransfer, setDeleteFitnessFilesAfterTransfer,
               deleteFitnessFilesAfterTransfer)
USER_ACCESSORS(double, lastKinexaSyncDate, setLastKinexaSyncDate, lastKinexaSyncDate)
USER_ACCESSORS(bool, hasIgnoredWifiNoKinexaAccountPrompt, setHasIgnoredWifiNoKinexaAccountPrompt,
               hasIgnoredWifiNoKinexaAccountPrompt)
USER_ACCESSORS(bool, hasIgnoredOAuthNoKinexaAccountPrompt, setHasIgnoredOAuthNoKinexaAccountPrompt,
               hasIgnoredOAuthNoKinexaAccountPrompt)
USER_ACCESSORS(bool, hasSeenActivityTrackerError, setHasSeenActivityTrackerError, hasSeenActivityTrackerError)
USER_ACCESSORS(bool, hasSeenLowBatteryAlert, setHasSeenLowBatteryAlert, hasSeenLowBatteryAlert)
USER_ACCESSORS(bool, needsAntAuthentication, setNeedsAntAuthentication, needsAntAuthentication)
USER_ACCESSORS(bool, allowMapAutocheck, setAllowMapAutocheck, allowMapAutocheck)
USER_ACCESSORS(double, mapCheckInterval, setMapCheckInterval, mapCheckInterval)
USER_OBJECT_ACCESSORS(QString, name, setName, name)
USER_OBJECT_ACCESSORS(QString, registrationEmail, setRegistrationEmail, registrationEmail)
USER_OBJECT_ACCESSORS(QString, pendingWlcOrderId, setPendingWlcOrderId, pendingWlcOrderId)
USER_OBJECT_ACCESSORS(QDateTime, lastMapUpdateCheck, setLastMapUpdateCheck, lastMapUpdateCheck)
USER_OBJECT_ACCESSORS(QDateTime, lastFirmwareUpdateCheck, setLastFirmwareUpdateCheck, lastFirmwareUpdateCheck)
USER_OBJECT_ACCESSORS(QDateTime, dontCheckBeforeDate, setDontCheckBeforeDate, dontCheckBeforeDate)
#undef USER_ACCESSORS
#undef USER_OBJECT_ACCESSORS

DeviceUserData::UserFields DeviceUserData::userFields() const {
  std::lock_guard lock(mUserMutex);
  return mUser;
}
