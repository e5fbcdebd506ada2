#pragma once
// The sheet that asks before a device is removed from the program, offering to delete its
// backups on this computer too where that makes sense. It ends with 0 (Cancel) or 1 (Remove);
// the caller reads removeBackups() afterwards. It sends nothing to the service.

#include <QDialog>

class BannerBar;
class ClientDevice;
class QCheckBox;
class ServiceClient;

class DeleteDeviceWarningWindowController : public QDialog {
  Q_OBJECT

 public:
  // The backups option is offered only for a device that supports backups and has no
  // fitness-service profile.
  DeleteDeviceWarningWindowController(bool showBackups, bool hasKinexaProfile, QWidget* parent = nullptr);

  bool removeBackups() const { return mRemoveBackups; }
  bool backupsOffered() const { return mShowBackups; }
  // The key of the body text shown.
  const QString& bodyKey() const { return mBodyKey; }
  QCheckBox* backupCheckbox() const { return mBackupCheckbox; }

  void cancelPressed();
  void removePressed();

 private:
  bool mShowBackups;
  bool mRemoveBackups = false;
  QString mBodyKey;
  QCheckBox* mBackupCheckbox = nullptr;
};

// Removes the device as the user confirmed in the warning: the service forgets it with its
// sign-in tokens (and its backups when asked), and the banner bar (when given) says it is gone.
void removeConfirmedDevice(ServiceClient& client, BannerBar* banners, const ClientDevice& device, bool removeBackups);
