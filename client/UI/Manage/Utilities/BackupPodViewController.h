#pragma once
// The backup pod: back up the device's files now, restore a chosen backup (the restore window)
// and switch the backup the update queue makes before it installs. Hidden for a device without
// the backup feature. The service keeps the backups (the three newest) and does the work; each
// backup or restore is followed in a progress window that ends with a banner, which says how
// many files were left out and why. When the last restore to the device was cut short (the
// service stopped in the middle of it), the pod says so and offers to run it again.

#include "client/IPC/ServiceConnectionListener.h"
#include "client/UI/Manage/ManageRowModels.h"
#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/device/ClientDevice.h"
#include "core/operation/DeviceOpProgress.h"
#include "core/operation/OperationToken.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

class BackupResult;

namespace backup_operations {
// An operation the service was asked to start: its token (none when the service started none)
// and its end when that came while the start call waited (a fast one can end before the call
// hands back its token).
struct StartedOperation {
  StartedOperation(std::optional<OperationToken> startedToken = std::nullopt,
                   std::optional<DeviceOpProgress> earlyEnd = std::nullopt);
  std::optional<OperationToken> token;
  std::optional<DeviceOpProgress> end;
};
// Starts an operation of the device with `start` on the service, hearing the device's ends while
// the call waits; no service starts none.
StartedOperation startOperation(ServiceClient& client, quint32 unitID,
                                const std::function<std::optional<OperationToken>(IPCServiceProtocol&)>& start);
// Follows the operation in a progress window that posts its banner; no token (the service does
// not know the device) posts the failure banner at once. Whether a window opened; it belongs to
// `asker` and stands over its window. With `successText`, the banner of a success is its text,
// made once the operation has ended from its result (a backup's counts; null when it gave none),
// while the asker lives. `ended` runs after the banner, once the operation has ended (at
// once without a token), while the asker lives.
bool followInProgressWindow(ServiceClient& client, quint32 unitID, const StartedOperation& started,
                            const char* titleKey, const char* messageKey, const char* successKey,
                            const char* failureKey, BannerBar* notificationCenter, QWidget* asker,
                            const std::function<QString(const BackupResult* result)>& successText = {},
                            std::function<void()> ended = {});
// The device banner of a failed backup operation.
void postFailure(BannerBar* notificationCenter, quint32 unitID, const char* failureKey);
void postFailureText(BannerBar* notificationCenter, quint32 unitID, const QString& failure);
// What the banner of a failed operation says: the failure text of `failureKey`, or the reason
// the user can act on where the error gives one (a backup the computer has no room for).
QString failureText(const DeviceOpProgress& failed, const char* failureKey);
// What a finished backup says: the files saved (or that nothing was), then how many were left
// out and why.
QString backupResultText(const BackupResult& result);
// What a finished restore says: that it is done, then how many files were left out and why.
QString restoreResultText(const std::optional<BackupResult>& result);
// Starts the restore of the backup to the device and follows it to its banner; `ended` as for
// followInProgressWindow.
std::optional<OperationToken> restore(ServiceClient& client, quint32 unitID, const ImmutableBackup& backup,
                                      BannerBar* notificationCenter, QWidget* asker, std::function<void()> ended = {});
}  // namespace backup_operations

// The window in which the user picks the backup to restore.
class RestoreBackupWindowController : public QDialog {
  Q_OBJECT

 public:
  RestoreBackupWindowController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                                BannerBar* notificationCenter, QList<BackupModel> backups, QWidget* parent = nullptr);

  QListWidget* backupList() const { return mList; }
  QPushButton* restoreButton() const { return mRestoreButton; }
  const std::optional<OperationToken>& backupToken() const { return mBackupToken; }
  std::optional<BackupModel> getSelectedBackup() const;

  void restoreClicked();
  void cancel();
  // Runs once the restore the window started has ended, well or not (the window is gone then).
  void setRestoreEnded(std::function<void()> ended) { mRestoreEnded = std::move(ended); }

 private:
  // Ends the window: Accepted once a restore was asked for, Rejected by Cancel (as by Escape).
  void closeWindow(int code);

  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mClient;
  BannerBar* mNotificationCenter;
  QList<BackupModel> mBackups;
  std::optional<OperationToken> mBackupToken;
  QListWidget* mList = nullptr;
  QPushButton* mRestoreButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  std::function<void()> mRestoreEnded;
};

class BackupPodViewController : public UtilityPod, public ipc::DeviceCallbacks, public ServiceConnectionListener {
  Q_OBJECT

 public:
  // The device is read again from the service.
  BackupPodViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                          BannerBar* notificationCenter, QWidget* parent = nullptr);

  // Empty until a list with backups was loaded; newest first.
  const std::optional<QList<BackupModel>>& backups() const { return mBackups; }
  const std::optional<OperationToken>& backupToken() const { return mBackupToken; }
  QCheckBox* alwaysBackupButton() const { return mAlwaysBackup; }
  QPushButton* backupNowButton() const { return mBackupNow; }
  QPushButton* restoreButton() const { return mRestore; }
  QLabel* lastBackupText() const { return mLastBackup; }
  int lastBackupBottomMargin() const { return mLastBackupMargin; }
  // The line that tells of a restore cut short, and the button that runs it again (shown while
  // its backup is on the computer).
  QLabel* unfinishedRestoreText() const { return mUnfinished; }
  QPushButton* restoreAgainButton() const { return mRestoreAgain; }

  void loadBackups();
  void backupClicked();
  // The backup, once the device is connected, followed in its window.
  void backUp(quint32 unit);
  void restoreClicked();
  void restoreAgainClicked();
  void alwaysBackOnUpdate(bool enabled);

  // The service that started again finds the device: the pod reads its backups and its restore
  // cut short again, and tells what a backup the stopped service ran saved.
  void deviceConnected(const ClientDevice& device) override;
  void serviceConnectionLost() override;

 private:
  void collapseEmptyLastBackup();
  // Asks the service whether the last restore to the device was cut short, and says so.
  void loadUnfinishedRestore();
  // What the backup that just ended saved: its result, else the new backup's files, or that
  // there was nothing.
  QString backupResult(const BackupResult* response, const QString& previousNewest);
  // Tells whether the backup that ran when the service stopped is on the computer (a backup
  // newer than `previousNewest`, with files), as the service that came again lists them.
  void backupCheckedAfterLoss(const QString& previousNewest);

  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mClient;
  BannerBar* mNotificationCenter;
  std::optional<QList<BackupModel>> mBackups;
  std::optional<OperationToken> mBackupToken;
  QCheckBox* mAlwaysBackup = nullptr;
  QPushButton* mBackupNow = nullptr;
  QPushButton* mRestore = nullptr;
  QLabel* mLastBackup = nullptr;
  int mLastBackupMargin = 0;
  QLabel* mUnfinished = nullptr;
  QPushButton* mRestoreAgain = nullptr;
  std::optional<ImmutableBackup> mUnfinishedBackup;
  // The service stopped while the pod's backup ran; the newest backup before it, to be compared
  // with the service's list once it is back.
  bool mServiceWasLost = false;
  std::optional<QString> mBackupToCheck;
  ListenerRegistration mListening;
};
