#include "client/UI/Manage/Utilities/DeleteDevicePodViewController.h"

#include "client/UI/Hub/DeleteDeviceWarningWindowController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"

#include <QPointer>
#include <QPushButton>

DeleteDevicePodViewController::DeleteDevicePodViewController(DeviceTabParts parts, QWidget* parent)
    : UtilityPod(QStringLiteral("DeleteDevicePodViewController"), parent), mParts(std::move(parts)) {
  setTexts("DeleteHeader", "DeleteDescription");
  mDeleteButton = new QPushButton(text("DeleteButtonText"), this);
  content()->addWidget(mDeleteButton, 0, Qt::AlignLeft);
  connect(mDeleteButton, &QPushButton::clicked, this, &DeleteDevicePodViewController::deletePressed);
}

void DeleteDevicePodViewController::deletePressed() {
  if (!mParts.device) return;
  const ClientDevice& device = *mParts.device;
  const bool hasKinexaToken = mParts.oauthUtil.retrieveInfoForDevice(device.unitID(), nullptr).has_value();
  const bool showBackups = device.capabilities() && device.capabilities()->supportsBackupAndTransfer(device);
  auto* warning = new DeleteDeviceWarningWindowController(showBackups, hasKinexaToken, window());
  QPointer<DeleteDevicePodViewController> self(this);
  const quint32 unit = device.unitID();
  safeBeginSheet(warning, this, [self, unit](QDialog* ended, int code) {
    ended->deleteLater();
    if (!self || code == 0) return;
    const bool removeBackups = static_cast<DeleteDeviceWarningWindowController*>(ended)->removeBackups();
    if (IPCServiceProtocol* service = self->mParts.client.service()) service->deleteDevice(unit, removeBackups);
    self->mParts.oauthUtil.deleteInfoForDevice(unit, nullptr);
    self->mParts.oauthUtil.deleteItInfoForKey(QString::number(unit), nullptr);
    if (self->mParts.navigation) self->mParts.navigation->popToRootViewControllerAnimated(true);
  });
}
