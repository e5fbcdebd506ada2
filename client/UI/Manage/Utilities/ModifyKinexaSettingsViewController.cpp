#include "client/UI/Manage/Utilities/ModifyKinexaSettingsViewController.h"

#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Shared/KinexaTicketExchanger.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "core/oauth/OAuthUtil.h"

#include <QTimer>
#include <QVBoxLayout>

ModifyKinexaSettingsViewController::ModifyKinexaSettingsViewController(std::shared_ptr<const ClientDevice> device,
                                                                       ServiceClient& client, OAuthUtil& oauthUtil,
                                                                       UtilitiesViewController* utilities,
                                                                       QWidget* parent)
    : UtilityPod(QStringLiteral("ModifyKinexaSettingsViewController"), parent),
      mDevice(std::move(device)),
      mClient(client),
      mUtilities(utilities) {
  const bool scale = mDevice && mDevice->capabilities() && mDevice->capabilities()->isWifiScale();
  setTexts("Settings", scale ? "KinexaScaleSettings" : "KinexaSettings");
  mSettingsView = new QWidget(this);
  auto* layout = new QVBoxLayout(mSettingsView);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* link = LinkButton::linkButtonWithTitle(
      text("Settings"), [this] { settingsLinkClicked(); }, mSettingsView);
  link->setObjectName(QStringLiteral("linkButton"));
  layout->addWidget(link, 0, Qt::AlignLeft);
  content()->addWidget(mSettingsView);
  mSettingsView->hide();
  if (mDevice && oauthUtil.deviceHasKinexaAccount(mDevice->unitID())) {
    showLink();
    return;
  }
  // The sign-in names no device: any completed sign-in shows the link.
  QPointer<ModifyKinexaSettingsViewController> self(this);
  mObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kKinexaAccountActiveNotification), [self](const platform::Notification&) {
        if (self) self->kinexaAdded();
      });
}

void ModifyKinexaSettingsViewController::showLink() { mSettingsView->show(); }

void ModifyKinexaSettingsViewController::kinexaAdded() {
  mObserver.remove();
  QPointer<ModifyKinexaSettingsViewController> self(this);
  QTimer::singleShot(0, this, [self] {
    if (!self) return;
    self->showLink();
    if (self->mUtilities) self->mUtilities->updateTableCell(self);
  });
}

void ModifyKinexaSettingsViewController::settingsLinkClicked() {
  if (!mDevice) return;
  if (IPCServiceProtocol* service = mClient.service())
    service->launchAuthenticatedKinexaUrlForDevice(mDevice->unitID(),
                                                   QStringLiteral("&target-url=/device/%1").arg(mDevice->unitID()));
}
