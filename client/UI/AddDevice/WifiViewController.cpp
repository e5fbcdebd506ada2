#include "client/UI/AddDevice/WifiViewController.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceLabels.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/UpdatePageArguments.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/WidgetHelpers.h"

#include <QPushButton>
#include <QVBoxLayout>

WifiViewController::WifiViewController(AddDeviceData* data, BannerBar* notificationCenter, QWidget* parent)
    : WifiViewController(data, ServiceClient::shared(), notificationCenter, PendingItem::sharedInstance(), parent) {}

WifiViewController::WifiViewController(AddDeviceData* data, ServiceClient& client, BannerBar* notificationCenter,
                                       PendingItem& pendingItem, QWidget* parent)
    : QWidget(parent),
      mDevice(pendingItem.device()),
      mData(data),
      mClient(client),
      mNotificationCenter(notificationCenter) {
  setObjectName(QStringLiteral("WifiViewController"));
  QVBoxLayout* layout = add_device::stepLayout(this);
  mContainerView = new QWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  auto* container = new QVBoxLayout(mContainerView);
  container->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mContainerView);
  layout->addStretch(1);
  mNextButton = add_device::nextButtonRow(this, layout);
  mNextButton->setText(localizedString(QStringLiteral("Next")));
  connect(mNextButton, &QPushButton::clicked, this, &WifiViewController::next);
  applyForwardRule();
}

void WifiViewController::applyForwardRule() {
  const bool scale = mDevice && mDevice->capabilities() && mDevice->capabilities()->isWifiScale();
  const auto* pod = dynamic_cast<const SavedNetworksPod*>(mWifiController.data());
  mCanMoveForward = !scale || (pod && pod->hasSavedAccessPoints());
  mNextButton->setEnabled(mCanMoveForward);
}

void WifiViewController::viewDidAppear(bool) {
  if (!mWifiController) {
    if (mPodMaker) {
      mWifiController = mPodMaker(*this);
    } else {
      mWifiController = doors::open<doors::WifiPod>(PageContext{nullptr, mNotificationCenter},
                                                    {.wifiResponse = mData ? mData->wifiResponse() : std::nullopt,
                                                     .wifiOAuth = mData ? mData->wifiOAuth() : std::nullopt});
    }
    if (auto* pod = dynamic_cast<SavedNetworksPod*>(mWifiController.data()))
      pod->whenSavedAccessPointsChange(this, [this] { applyForwardRule(); });
  }
  if (mWifiController) setAndPinSubview(mContainerView, mWifiController);
  applyForwardRule();
}

void WifiViewController::next() {
  if (!mCanMoveForward) return;
  if (WizardDelegate* wizard = update_pages::wizardOf(mDelegate)) wizard->navigateToNextStep();
}
