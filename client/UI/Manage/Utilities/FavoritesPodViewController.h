#pragma once
// The favourites transfer pod: copies the saved locations and trips of a backup of another of
// the user's devices to this one. The user picks the source device and one of its backups (those
// with a current-locations file, or all of them where the two devices back up a kind of data in
// common); the service copies the files. Hidden when no other device qualifies or the device
// has no backup feature.

#include "client/UI/Manage/ManageRowModels.h"
#include "client/UI/Manage/Utilities/UtilityPod.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/device/ClientDevice.h"
#include "core/operation/OperationToken.h"

#include <QSet>
#include <memory>
#include <optional>

class BannerBar;
class QComboBox;
class QLabel;
class QPushButton;

class FavoritesPodViewController : public UtilityPod {
  Q_OBJECT

 public:
  FavoritesPodViewController(std::shared_ptr<const ClientDevice> device, ServiceClient& client,
                             BannerBar* notificationCenter, QWidget* parent = nullptr);

  const QList<ClientDevice>& otherDevices() const { return mOtherDevices; }
  const QList<BackupModel>& otherDevicesBackups() const { return mOtherDevicesBackups; }
  bool hasBackups() const { return mHasBackups; }
  QComboBox* optionPulldown() const { return mOptionPulldown; }
  QComboBox* datePulldown() const { return mDatePulldown; }
  QPushButton* transferButton() const { return mTransferButton; }
  const std::optional<OperationToken>& transferToken() const { return mTransferToken; }

  void otherDeviceSelected(int index);
  void transferClicked();

  // The first file of the backup whose path holds "Current.gpx" (any case), joined to its folder.
  static std::optional<QString> findGpxFile(const ImmutableBackup& backup);
  static bool anyBackUpsWithGpxFile(const QList<ImmutableBackup>& backups);
  // The names of the device's data types of which some support backup.
  static QSet<QString> getDataTypesSupportingBackup(const ClientDevice& device);

 private:
  bool setupDevices();
  void setupFromDevicesBackups();

  std::shared_ptr<const ClientDevice> mDevice;
  ServiceClient& mClient;
  BannerBar* mNotificationCenter;
  QList<ClientDevice> mOtherDevices;
  qsizetype mOtherDeviceSelection = 0;
  QList<BackupModel> mOtherDevicesBackups;
  bool mHasBackups = false;
  std::optional<OperationToken> mTransferToken;
  QComboBox* mOptionPulldown = nullptr;
  QComboBox* mDatePulldown = nullptr;
  QPushButton* mTransferButton = nullptr;
};
