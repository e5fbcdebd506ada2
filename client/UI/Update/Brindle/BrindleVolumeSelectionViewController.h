#pragma once
// The wizard page that lets the user pick the removable volume a regional-map update writes to,
// after the service found the volume it had too small, too large or not writable. The menu
// lists the removable mount roots of the workspace (the device detector's mount table) and
// follows mounts and unmounts while the page shows. Only a path that is still a listed
// removable mount root is sent; a rejected volume's new error shows no sooner than 0.5 s after
// Continue.

#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Update/Marine/RemovableDriveModel.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/operation/DeviceOpProgress.h"
#include "platform/NotificationCenter.h"

#include <QWidget>
#include <functional>
#include <memory>

class IPCClientListener;
class QComboBox;
class QLabel;
class QPushButton;
class ServiceClient;
class Workspace;

class BrindleVolumeSelectionViewController : public QWidget, public ipc::OperationCallbacks {
  Q_OBJECT

 public:
  // Hands the chosen volume to the waiting regional-map operation.
  using VolumeSender = std::function<void(quint32 unitID, const OperationToken& token, const QString& volume)>;

  BrindleVolumeSelectionViewController(ServiceClient& client, ActiveItem& activeItem, Prerequisite prerequisite,
                                       OperationToken token, std::shared_ptr<WizardHost> wizard,
                                       std::shared_ptr<Workspace> workspace, QWidget* parent = nullptr);
  ~BrindleVolumeSelectionViewController() override;

  // The default sends continueBrindleMapUpdate: to the service.
  void setVolumeSender(VolumeSender sender) { mSender = std::move(sender); }

  const QList<RemovableDriveModel>& availableVolumes() const { return mVolumes; }
  int selectedIndex() const;
  bool isValidating() const { return mIsValidating; }
  bool showErrorInfo() const { return mShowErrorInfo; }
  bool isSdLocked() const { return mIsSdLocked; }
  QString errorText() const;
  bool continueEnabled() const;

  void driveSelected(int index);
  void continuePressed();
  void cancelPressed();
  void updateWithPrerequisite(const Prerequisite& prerequisite);
  // The service's state changes, handled once the callback has returned.
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override;
  void progressArrived(const DeviceOpProgress& progress, quint32 unitID);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  bool deviceIsUsb() const;
  void reloadVolumes();
  void volumeMounted(const QString& path);
  void volumeUnmounted(const QString& path);

  ServiceClient& mClient;
  ClientDevicePtr mDevice;
  Prerequisite mPrerequisite;
  OperationToken mToken;
  std::shared_ptr<WizardHost> mWizard;
  std::shared_ptr<Workspace> mWorkspace;
  ListenerRegistration mListening;
  RemovableDriveModel::VolumeObservers mVolumeObservers;
  VolumeSender mSender;
  QList<RemovableDriveModel> mVolumes;
  bool mIsValidating = false;
  bool mShowErrorInfo = false;
  bool mIsSdLocked = false;
  double mValidationStart = 0;

  QComboBox* mSelection = nullptr;
  QLabel* mErrorField = nullptr;
  QLabel* mSdLockedField = nullptr;
  QLabel* mValidatingField = nullptr;
  QPushButton* mContinueButton = nullptr;
};
