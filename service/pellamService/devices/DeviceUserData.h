#pragma once
// What the service keeps of the user's own for one known device: its name and settings, the
// history of its transfers and syncs, the prompts and alerts already shown, and the state of
// its update checks. Stored in the device's additional information on the computer; the
// managed device record (XMLDevice) holds one. Thread-safe: every field is read and written
// under the data's own lock; getters return copies.

#include <QDateTime>
#include <QString>
#include <mutex>
#include <optional>

class DeviceUserData {
 public:
  struct UserFields {
    QString name;
    QString registrationEmail;
    double historicalTransferRate = 0;  // as measured, KB/s; 0: none
    double historicalMediaTransferRate = 0;
    bool autoBackupEnabled = false;
    std::optional<bool> deleteFitnessFilesAfterTransfer;
    double lastKinexaSyncDate = 0;  // seconds since 1970; 0: never
    bool hasIgnoredWifiNoKinexaAccountPrompt = false;
    bool hasIgnoredOAuthNoKinexaAccountPrompt = false;
    bool hasSeenActivityTrackerError = false;
    bool hasSeenLowBatteryAlert = false;
    bool needsAntAuthentication = false;
    QString pendingWlcOrderId;
    QDateTime lastMapUpdateCheck;
    QDateTime lastFirmwareUpdateCheck;
    QDateTime dontCheckBeforeDate;
    bool allowMapAutocheck = false;
    double mapCheckInterval = 0;  // seconds
  };

  // ---- Settings and history.
  QString name() const;
  void setName(const QString& name);
  QString registrationEmail() const;
  void setRegistrationEmail(const QString& email);
  bool autoBackupEnabled() const;
  void setAutoBackupEnabled(bool enabled);
  std::optional<bool> deleteFitnessFilesAfterTransfer() const;
  void setDeleteFitnessFilesAfterTransfer(std::optional<bool> value);
  double lastKinexaSyncDate() const;
  void setLastKinexaSyncDate(double secondsSince1970);
  bool hasIgnoredWifiNoKinexaAccountPrompt() const;
  void setHasIgnoredWifiNoKinexaAccountPrompt(bool value);
  bool hasIgnoredOAuthNoKinexaAccountPrompt() const;
  void setHasIgnoredOAuthNoKinexaAccountPrompt(bool value);
  bool hasSeenActivityTrackerError() const;
  void setHasSeenActivityTrackerError(bool value);
  bool hasSeenLowBatteryAlert() const;
  void setHasSeenLowBatteryAlert(bool value);
  bool needsAntAuthentication() const;
  void setNeedsAntAuthentication(bool value);
  QString pendingWlcOrderId() const;
  void setPendingWlcOrderId(const QString& orderId);

  // ---- Transfer rates as measured (0 when none was measured).
  double historicalTransferRate() const;
  double historicalMediaTransferRate() const;
  void setHistoricalTransferRate(double rate);
  void setHistoricalMediaTransferRate(double rate);

  // ---- Update-check state.
  QDateTime lastMapUpdateCheck() const;
  void setLastMapUpdateCheck(const QDateTime& date);
  QDateTime lastFirmwareUpdateCheck() const;
  void setLastFirmwareUpdateCheck(const QDateTime& date);
  QDateTime dontCheckBeforeDate() const;
  void setDontCheckBeforeDate(const QDateTime& date);
  bool allowMapAutocheck() const;
  void setAllowMapAutocheck(bool allow);
  double mapCheckInterval() const;
  void setMapCheckInterval(double seconds);

  // All of it at once.
  UserFields userFields() const;

 private:
  mutable std::mutex mUserMutex;
  UserFields mUser;
};
