#pragma once
// The backup pod: back up the device's files now, restore a chosen backup (the restore window)
// and switch the backup the update queue makes before it installs. Hidden for a device without
// the backup feature. The service keeps the backups (the three newest) and does the work; each
// backup or restore is followed in a progress window that ends with a banner.

#include "client/UI/Manage/ManageRowModels.h"
#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"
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

namespace backup_operations {
// Follows the operation in a progress window that posts its banner; no token (the service does
// not know the device) posts the failure banner at once. Whether a window ran. With
// `successText`, the banner of a success is its text, made once the operation has ended.
bool followInProgressWindow(ServiceClient& client, quint32 unitID, const std::optional<OperationToken>& token,
                            const char* titleKey, const char* messageKey, const char* successKey,
                            const char* failureKey, BannerBar* notificationCenter, QWidget* parent,
                            const std::function<QString()>& successText = {});
// The device banner of a failed backup operation.
void postFailure(BannerBar* notificationCenter, quint32 unitID, const char* failureKey);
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

 private:
  void closeWindow();

  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mClient;
  BannerBar* mNotificationCenter;
  QList<BackupModel> mBackups;
  std::optional<OperationToken> mBackupToken;
  QListWidget* mList = nullptr;
  QPushButton* mRestoreButton = nullptr;
  QPushButton* mCancelButton = nullptr;
};

class BackupPodViewController : public UtilityPod {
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

  void loadBackups();
  void backupClicked();
  void restoreClicked();
  void alwaysBackOnUpdate(bool enabled);

 private:
  void collapseEmptyLastBackup();
  // What the backup that just ended saved: the new backup's files, or that there was nothing.
  QString backupResult(const QString& previousNewest);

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
};
