#include "client/UI/Manage/Utilities/DeleteDevicePodViewController.h"

#include "client/UI/Shared/DeleteDeviceWarningWindowController.h"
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
  safeBeginSheet(warning, this, [self, device = mParts.device](QDialog* ended, int code) {
    ended->deleteLater();
    if (!self || code == 0) return;
    const bool removeBackups = static_cast<DeleteDeviceWarningWindowController*>(ended)->removeBackups();
    // The pod goes with its page: what it needs after the pop is taken first.
    ServiceClient& client = self->mParts.client;
    BannerBar* banners = self->mParts.banners;
    if (self->mParts.navigation) self->mParts.navigation->popToRootViewControllerAnimated(true);
    removeConfirmedDevice(client, banners, *device, removeBackups);
  });
}
