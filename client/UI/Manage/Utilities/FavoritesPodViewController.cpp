#include "client/UI/Manage/Utilities/FavoritesPodViewController.h"

#include "client/UI/Manage/Utilities/BackupPodViewController.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

FavoritesPodViewController::FavoritesPodViewController(std::shared_ptr<const ClientDevice> device,
                                                       ServiceClient& client, BannerBar* notificationCenter,
                                                       QWidget* parent)
    : UtilityPod(QStringLiteral("FavoritesPodViewController"), parent),
      mDevice(std::move(device)),
      mClient(client),
      mNotificationCenter(notificationCenter) {
  if (!mDevice || !mDevice->isBackupFeatureAvailable()) {
    hide();
    return;
  }
  setTexts("TransferHeader", "TransferBody");
  auto* grid = new QGridLayout;
  QLabel* toLabel = plainLabel(this, true);
  toLabel->setText(text("ToLabel"));
  QLabel* toValue = plainLabel(this);
  toValue->setObjectName(QStringLiteral("toValue"));
  toValue->setText(mDevice->name());
  QLabel* fromLabel = plainLabel(this, true);
  fromLabel->setText(text("FromLabel"));
  mOptionPulldown = new QComboBox(this);
  mDatePulldown = new QComboBox(this);
  fromLabel->setBuddy(mOptionPulldown);
  mDatePulldown->setAccessibleName(text("FromLabel"));
  grid->addWidget(toLabel, 0, 0);
  grid->addWidget(toValue, 0, 1, 1, 2);
  grid->addWidget(fromLabel, 1, 0);
  grid->addWidget(mOptionPulldown, 1, 1);
  grid->addWidget(mDatePulldown, 1, 2);
  grid->setColumnStretch(3, 1);
  content()->addLayout(grid);
  mTransferButton = new QPushButton(text("TransferNow"), this);
  content()->addWidget(mTransferButton, 0, Qt::AlignLeft);
  connect(mTransferButton, &QPushButton::clicked, this, &FavoritesPodViewController::transferClicked);
  if (!setupDevices()) {
    hide();
    return;
  }
  for (const ClientDevice& other : mOtherDevices) mOptionPulldown->addItem(other.name());
  connect(mOptionPulldown, &QComboBox::currentIndexChanged, this, &FavoritesPodViewController::otherDeviceSelected);
}

QSet<QString> FavoritesPodViewController::getDataTypesSupportingBackup(const ClientDevice& device) {
  QSet<QString> names;
  for (auto it = device.nameToDataTypes().cbegin(); it != device.nameToDataTypes().cend(); ++it) {
    if (it.value().anySupportBackup()) names.insert(it.key());
  }
  return names;
}

std::optional<QString> FavoritesPodViewController::findGpxFile(const ImmutableBackup& backup) {
  for (const QString& file : backup.files()) {
    if (file.contains(QLatin1String("Current.gpx"), Qt::CaseInsensitive))
      return QDir(backup.backupDirectory()).filePath(file);
  }
  return std::nullopt;
}

bool FavoritesPodViewController::anyBackUpsWithGpxFile(const QList<ImmutableBackup>& backups) {
  return std::any_of(backups.cbegin(), backups.cend(),
                     [](const ImmutableBackup& backup) { return findGpxFile(backup).has_value(); });
}

bool FavoritesPodViewController::setupDevices() {
  IPCServiceProtocol* service = mClient.service();
  const QList<ClientDevice> devices = service ? service->getDevices() : QList<ClientDevice>{};
  mHasBackups = false;
  const QSet<QString> ownTypes = getDataTypesSupportingBackup(*mDevice);
  QList<ClientDevice> found;
  for (const ClientDevice& other : devices) {
    if (other.unitID() == mDevice->unitID()) continue;
    if (!other.capabilities() || !other.capabilities()->supportsBackupAndTransfer(other)) continue;
    const bool hasGpx = anyBackUpsWithGpxFile(service->backupsForDevice(other.unitID()));
    if (hasGpx || getDataTypesSupportingBackup(other).intersects(ownTypes)) {
      found << other;
      mHasBackups = true;
    }
  }
  mOtherDevices = found;
  if (mOtherDevices.isEmpty()) return false;
  setupFromDevicesBackups();
  return true;
}

void FavoritesPodViewController::setupFromDevicesBackups() {
  if (mOtherDevices.isEmpty()) return;
  const ClientDevice& source = mOtherDevices.value(mOtherDeviceSelection, mOtherDevices.first());
  IPCServiceProtocol* service = mClient.service();
  const QList<ImmutableBackup> backups =
      service ? service->backupsForDevice(source.unitID()) : QList<ImmutableBackup>{};
  const bool sharedTypes = getDataTypesSupportingBackup(source).intersects(getDataTypesSupportingBackup(*mDevice));
  mOtherDevicesBackups.clear();
  for (const ImmutableBackup& backup : backups) {
    if (findGpxFile(backup) || sharedTypes) mOtherDevicesBackups << BackupModel(backup);
  }
  if (!mDatePulldown) return;
  mDatePulldown->clear();
  for (const BackupModel& backup : mOtherDevicesBackups) mDatePulldown->addItem(backup.displayName());
}

void FavoritesPodViewController::otherDeviceSelected(int index) {
  mOtherDeviceSelection = index < 0 ? 0 : index;
  setupFromDevicesBackups();
}

void FavoritesPodViewController::transferClicked() {
  if (!mDevice) return;
  const quint32 unit = mDevice->unitID();
  const int row = mDatePulldown ? mDatePulldown->currentIndex() : -1;
  if (row < 0 || row >= mOtherDevicesBackups.size())
    return backup_operations::postFailure(mNotificationCenter, unit, "ErrorTransferringFavorites");
  const ImmutableBackup chosen = mOtherDevicesBackups.at(row).backup();
  ConnectDeviceWindowController::showModalForDevice(unit, mClient, this, [this, unit, chosen](int answer) {
    if (answer == ConnectDeviceWindowController::kCancelled) return;
    const backup_operations::StartedOperation started = backup_operations::startOperation(
        mClient, unit,
        [unit, &chosen](IPCServiceProtocol& service) { return service.startRestoreForDevice(unit, chosen, true); });
    mTransferToken = started.token;
    backup_operations::followInProgressWindow(mClient, unit, started, "Transfer", "Transferring", "TransferComplete",
                                              "ErrorTransferringFavorites", mNotificationCenter, this);
  });
}
