#include "client/UI/Shared/DeleteDeviceWarningWindowController.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/device/ClientDevice.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

DeleteDeviceWarningWindowController::DeleteDeviceWarningWindowController(bool showBackups, bool hasKinexaProfile,
                                                                         QWidget* parent)
    : QDialog(parent), mShowBackups(showBackups && !hasKinexaProfile) {
  PageFrame frame(this, "DeleteDeviceWarningWindowController", localizedString(QStringLiteral("RemoveFromOstrel")));
  // The sheet does not hold up quitting the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  mBodyKey = hasKinexaProfile ? QStringLiteral("RemoveDeviceFromListBody")
             : mShowBackups   ? QStringLiteral("RemoveDeviceAndBackupsBody")
                              : QStringLiteral("RemoveDeviceBody");

  QLabel* header = frame.title(localizedString(QStringLiteral("RemoveFromOstrel")), "header", title_level::kDialog);
  setBoldFont(header);
  frame.message(localizedString(mBodyKey), "body");
  mBackupCheckbox = new QCheckBox(localizedString(QStringLiteral("DeleteBackups")), this);
  mBackupCheckbox->setObjectName(QStringLiteral("backupCheckbox"));
  mBackupCheckbox->setChecked(false);
  mBackupCheckbox->setVisible(mShowBackups);
  frame.column()->addWidget(mBackupCheckbox);
  connect(mBackupCheckbox, &QCheckBox::toggled, this, [this](bool checked) { mRemoveBackups = checked; });
  QPushButton* cancelButton =
      frame.addButton(new QPushButton(localizedString(QStringLiteral("Cancel")), this), "cancelButton");
  QPushButton* removeButton =
      frame.addButton(new QPushButton(localizedString(QStringLiteral("Remove")), this), "removeButton");
  // Removing forgets the device (and, when asked, its backups): neither Return nor Escape does it.
  removeButton->setAutoDefault(false);
  cancelButton->setDefault(true);
  connect(cancelButton, &QPushButton::clicked, this, &DeleteDeviceWarningWindowController::cancelPressed);
  connect(removeButton, &QPushButton::clicked, this, &DeleteDeviceWarningWindowController::removePressed);
  setMinimumWidth(420);
}

void DeleteDeviceWarningWindowController::cancelPressed() { endDialog(this, 0); }
void DeleteDeviceWarningWindowController::removePressed() { endDialog(this, 1); }

void removeConfirmedDevice(ServiceClient& client, BannerBar* banners, const ClientDevice& device, bool removeBackups) {
  const quint32 unit = device.unitID();
  IPCServiceProtocol* service = client.service();
  // The service forgets the device with its sign-in tokens.
  if (service) service->deleteDevice(unit, removeBackups);
  if (!service || !banners) return;
  const QString name = device.name().isEmpty() ? device.model() : device.name();
  banners->postNotification(PageNotification::notificationWithDisplayText(
      fillText(QStringLiteral("DeviceRemovedBanner"), {name}), 3, kBannerDisplaySuccess));
}
