#include "client/UI/Update/UpdateIntroViewController.h"

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/BannerBar.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/NavigationController.h"
#include "client/UI/PageFactory.h"
#include "client/UI/Update/ConnectDeviceWindowController.h"
#include "client/UI/Update/DeviceActionRequiredWindowController.h"
#include "client/UI/Update/UpdatePageArguments.h"
#include "client/UI/Update/UpdateWizardViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/AntProcessUtilities.h"
#include "client/Util/AppKitExtensions.h"
#include "client/Util/SntpClient.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kResultBannerType = 3;

// The shared network-time client: its time when it has one, else one fetch first.
void networkTime(std::function<void(std::optional<QDateTime>)> answer) {
  SntpClient& client = SntpClient::shared();
  if (client.offsetSeconds()) return answer(client.networkTime());
  auto connection = std::make_shared<QMetaObject::Connection>();
  *connection = QObject::connect(&client, &SntpClient::finished, &client, [connection, answer, &client](bool ok) {
    QObject::disconnect(*connection);
    answer(ok ? std::optional<QDateTime>(client.networkTime()) : std::nullopt);
  });
  client.start();
}

UpdateIntroViewController::TimeSource& timeSource() {
  static UpdateIntroViewController::TimeSource source = networkTime;
  return source;
}

}  // namespace

void UpdateIntroViewController::setTimeSource(TimeSource source) {
  timeSource() = source ? std::move(source) : TimeSource(networkTime);
}

UpdateIntroViewController::UpdateIntroViewController(NavigationController& navigationController,
                                                     ServiceClient& ipcClient, UpdateRequest updateRequest,
                                                     BannerBar& notificationCenter, OAuthUtil& oauth,
                                                     bool isGolfSoftwareUpdateOnly, ClientDevicePtr device,
                                                     QWidget* parent)
    : QWidget(parent),
      mNavigationController(navigationController),
      mClient(ipcClient),
      mUpdateRequest(std::move(updateRequest)),
      mNotificationCenter(notificationCenter),
      mOAuth(oauth),
      mIsGolfSoftwareUpdateOnly(isGolfSoftwareUpdateOnly),
      mDevice(device ? std::move(device) : ActiveItem::sharedInstance().device()) {
  setObjectName(QStringLiteral("UpdateIntroViewController"));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(localizedString(QStringLiteral("MarineUpdateIntroHeader")), this);
  title->setObjectName(QStringLiteral("titleField"));
  auto* message = new QLabel(localizedString(QStringLiteral("MarineUpdateIntroReadyMessage")), this);
  message->setObjectName(QStringLiteral("messageField"));
  message->setWordWrap(true);
  mCancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), this);
  mCancelButton->setObjectName(QStringLiteral("cancelButton"));
  mContinueButton = new QPushButton(localizedString(QStringLiteral("Continue")), this);
  mContinueButton->setObjectName(QStringLiteral("continueButton"));
  mContinueButton->setDefault(true);
  connect(mCancelButton, &QPushButton::clicked, this, &UpdateIntroViewController::cancel);
  connect(mContinueButton, &QPushButton::clicked, this, &UpdateIntroViewController::continueRun);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(mCancelButton);
  buttons->addWidget(mContinueButton);
  layout->addStretch(1);
  layout->addWidget(title);
  layout->addWidget(message);
  layout->addStretch(1);
  layout->addLayout(buttons);
  // The wizard posts its result banner with this type; an old one goes now.
  if (mDevice) mNotificationCenter.dismissNotificationOfType(kResultBannerType, mDevice->unitID());
}

void UpdateIntroViewController::cancel() {
  mNavigationController.popToKindOfViewController(DashboardViewController::staticMetaObject, true);
}

void UpdateIntroViewController::continueRun() {
  const quint32 unitID = mDevice ? mDevice->unitID() : 0;
  IPCServiceProtocol* service = mClient.service();
  if (mDevice && ConnectDeviceWindowController::isAntMount(mDevice->mountType()) && service &&
      service->antHostStatus() == kAntHostNotOpened) {
    AntProcessUtilities::displayRunningAntApplicationAlert();
    return;
  }
  if (mUpdateRequest.computerUpdates().size() != mUpdateRequest.allQueuedUpdates().size() &&
      ConnectDeviceWindowController::showModalForDevice(unitID, mClient) != ConnectDeviceWindowController::kConnected)
    return;
  if (mCompletion) return mCompletion();
  if (mIsContinuing) return;
  mIsContinuing = true;
  QPointer<UpdateIntroViewController> self(this);
  timeSource()([self](std::optional<QDateTime> now) {
    if (!self) return;
    self->continueWithDate(now.value_or(QDateTime::currentDateTimeUtc()));
    self->mIsContinuing = false;
  });
}

void UpdateIntroViewController::continueWithDate(const QDateTime& now) {
  if (ClientDevicePtr active = ActiveItem::sharedInstance().device(); active && mDevice && active->unitID() == mDevice->unitID())
    mDevice = active;
  bool ok = false;
  const qint64 created = mDevice ? mDevice->getXMLCreationTime().toLongLong(&ok) : 0;
  if (ok && double(now.toMSecsSinceEpoch()) / 1000.0 > double(created) / 1000.0 + kDescriptionLifetime) {
    DLOG_INFO("UpdateIntroViewController - the device description is out of date");
    DeviceXMLExpiredViewController expired(window());
    expired.runModal();
    mNavigationController.popToKindOfViewController(DashboardViewController::staticMetaObject, true);
    return;
  }
  auto queue = OperationQueueProxy::create(mClient, mOAuth, mDevice ? mDevice->unitID() : 0);
  queue->startUpdates(mUpdateRequest);
  QWidget* wizard = nullptr;
  if (mDevice && mDevice->capabilities() && mDevice->capabilities()->isBrindle()) {
    using namespace update_pages;
    wizard = PageFactory::createPage(QStringLiteral("BrindleUpdateWizardViewController"),
                                     PageContext{&mNavigationController, &mNotificationCenter},
                                     {{key(kUpdateRequest), QVariant::fromValue(mUpdateRequest)},
                                      {key(kQueueProxy), QVariant::fromValue(queue)}});
  } else {
    wizard = new UpdateWizardViewController(mNavigationController, queue, mClient, mNotificationCenter, mUpdateRequest,
                                            mDevice);
  }
  mNavigationController.pushViewController(wizard, true);
}
