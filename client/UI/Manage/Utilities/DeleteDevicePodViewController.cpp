#include "client/UI/Manage/Utilities/DeleteDevicePodViewController.h"

#include "client/UI/Hub/DeleteDeviceWarningWindowController.h"
#include "client/UI/NavigationController.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"

#include <QPointer>
#include <QPushButton>

DeleteDevicePodViewController::DeleteDevicePodViewController(std::shared_ptr<const ClientDevice> device,
                                                             ServiceClient& client,
                                                             NavigationController* navigationController,
                                                             OAuthUtil& oauthUtil, QWidget* parent)
    : UtilityPod(QStringLiteral("DeleteDevicePodViewController"), parent),
      mDevice(std::move(device)),
      mClient(client),
      mNavigationController(navigationController),
      mOAuthUtil(oauthUtil) {
  setTexts("DeleteHeader", "DeleteDescription");
  mDeleteButton = new QPushButton(text("DeleteButtonText"), this);
  content()->addWidget(mDeleteButton, 0, Qt::AlignLeft);
  connect(mDeleteButton, &QPushButton::clicked, this, &DeleteDevicePodViewController::deletePressed);
}

void DeleteDevicePodViewController::deletePressed() {
  if (!mDevice) return;
  const ClientDevice& device = *mDevice;
  const bool hasKinexaToken = mOAuthUtil.retrieveInfoForDevice(device.unitID(), nullptr).has_value();
  const bool showBackups = device.capabilities() && device.capabilities()->supportsBackupAndTransfer(device);
  auto* warning = new DeleteDeviceWarningWindowController(showBackups, hasKinexaToken, window());
  QPointer<DeleteDevicePodViewController> self(this);
  const quint32 unit = device.unitID();
  safeBeginSheet(warning, this, [self, unit](QDialog* ended, int code) {
    ended->deleteLater();
    if (!self || code == 0) return;
    const bool removeBackups = static_cast<DeleteDeviceWarningWindowController*>(ended)->removeBackups();
    if (IPCServiceProtocol* service = self->mClient.service()) service->deleteDevice(unit, removeBackups);
    self->mOAuthUtil.deleteInfoForDevice(unit, nullptr);
    self->mOAuthUtil.deleteItInfoForKey(QString::number(unit), nullptr);
    if (self->mNavigationController) self->mNavigationController->popToRootViewControllerAnimated(true);
  });
}
