#include "client/UI/AddDevice/DDStandardViewController.h"

#include "client/UI/AddDevice/AddDeviceFlow.h"
#include "client/UI/AddDevice/PairDeviceViewController.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

DDStandardViewController::DDStandardViewController(ClientDeviceInfo device, NavigationController* navController,
                                                   BannerBar* notificationVC, WebInstallAgent* webInstallAgent,
                                                   ServiceClient* ipcClient, QWidget* parent)
    : DetectedItemViewController(device.unitID(), QStringLiteral("DDStandardViewController"), parent),
      mDevice(std::move(device)),
      mNavController(navController),
      mNotificationVC(notificationVC),
      mWebInstallAgent(webInstallAgent),
      mIpcClient(ipcClient ? ipcClient : &ServiceClient::shared()) {
  setObjectName(QStringLiteral("DDStandardViewController"));
  const Frame frame = layOutFrame();
  frame.deviceImage->setPixmap(add_device_images::devicePicture(mDevice.imagePath(), kPictureHeight));
  frame.model->setText(mDevice.model());
  mSerial = new QLabel(fillText(QStringLiteral("SerialNumberFormat"), {mDevice.serialNumber()}), frame.borderBox);
  mSerial->setObjectName(QStringLiteral("serial"));
  mSerial->setTextFormat(Qt::PlainText);
  frame.texts->insertStretch(0, 1);
  frame.texts->addWidget(mSerial);
  frame.texts->addStretch(1);
  QHBoxLayout* row = frame.row;
  mAddButton = new PrimaryButton(localizedString(QStringLiteral("AddDevice")), frame.borderBox);
  mAddButton->setObjectName(QStringLiteral("addButton"));
  // Each found device has one: a screen reader reads which device it adds.
  mAddButton->setAccessibleName(
      actionOn(mAddButton->text(), fillText(QStringLiteral("NameAndDetail"), {mDevice.model(), mSerial->text()})));
  row->addWidget(mAddButton);
  connect(mAddButton, &QPushButton::clicked, this, [this] { addButtonPressed(); });
  connect(this, &DetectedItemViewController::addingItemToOstrelChanged, mAddButton,
          [this](bool adding) { mAddButton->setEnabled(!adding); });
}

void DDStandardViewController::addButtonPressed() {
  if (!mNavController || !mNotificationVC) return;
  DLOG_INFO("DDStandardViewController - adding device {}", mDevice.unitID());
  NavigationController* stack = mNavController;
  add_device::openAddDeviceWizard(mDevice, *stack, *mNotificationVC, *mIpcClient, mWebInstallAgent, this,
                                  [stack] { stack->priorityPopToKindsNamed(add_device::flowStartPages(), true); });
}

DDAntViewController::DDAntViewController(ClientDeviceInfo device, NavigationController* navController,
                                         BannerBar* notificationVC, WebInstallAgent* webInstallAgent,
                                         ServiceClient* ipcClient, QWidget* parent)
    : DDStandardViewController(std::move(device), navController, notificationVC, webInstallAgent, ipcClient, parent) {
  setObjectName(QStringLiteral("DDAntViewController"));
}

void DDAntViewController::addButtonPressed() {
  if (!navController() || !notificationVC()) return;
  if (add_device::antHostStatus(ipcClient()) == add_device::kAntStickReady) return pair();
  auto* window = new ConnectDeviceWindowController(
      ClientDevice::fromDevice(device(), device().mountType(), device().connected(), {}), ipcClient());
  DialogRunner::shared().open(window, this, [this](int code) {
    if (code != ConnectDeviceWindowController::kCancelled) pair();
  });
}

void DDAntViewController::pair() {
  if (!navController() || !notificationVC()) return;
  const bool scale = device().capabilities() && device().capabilities()->isWifiScale();
  if (IPCServiceProtocol* service = ipcClient().service())
    service->enableAntPingWithTimeout(scale ? kMaxScalePingTime : 0.0);
  navController()->pushViewController(
      new PairDeviceViewController(device(), ipcClient(), *navController(), *notificationVC(), webInstallAgent()),
      true);
}
