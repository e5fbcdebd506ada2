#include "client/UI/AddDevice/Help/AddDeviceHelpViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/AddDevice/AddDeviceFlow.h"
#include "client/UI/AddDevice/DDUnsupportedDeviceViewController.h"
#include "client/UI/AddDevice/DeviceDetectionViewController.h"
#include "client/UI/AddDevice/Help/AddDeviceHelpItemFactory.h"
#include "client/UI/AddDevice/NoDevicesFoundViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

AddDeviceHelpViewController::AddDeviceHelpViewController(NavigationController& navController,
                                                         BannerBar& notificationCenter,
                                                         HelpPagePtr destinationViewController, bool isANTDevice,
                                                         ServiceClient& ipcClient, QString helpItemName,
                                                         QWidget* parent)
    : QWidget(parent),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mDestinationViewController(std::move(destinationViewController)),
      mIsANTDevice(isANTDevice),
      mIpcClient(ipcClient),
      mHelpItemName(std::move(helpItemName)),
      mListening(mIpcClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("AddDeviceHelpViewController"));
  mBannerTimer = new QTimer(this);
  mBannerTimer->setSingleShot(true);
  connect(mBannerTimer, &QTimer::timeout, this, [this] { displayAntStickNotConnectedBanner(); });

  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kHelpColumn{40, 20, 40, 16};
  layout->setContentsMargins(kHelpColumn);
  auto* scroll = plainScrollArea(this, "helpScrollView");
  mContainerStackView = new QWidget;
  mContainerStackView->setObjectName(QStringLiteral("containerStackView"));
  mContainerLayout = new QVBoxLayout(mContainerStackView);
  mContainerLayout->setContentsMargins(0, 0, 0, 0);
  scroll->setWidget(mContainerStackView);
  layout->addWidget(scroll, 1);

  mSpinnerStackView = new QWidget(this);
  mSpinnerStackView->setObjectName(QStringLiteral("spinnerStackView"));
  auto* spinnerLine = new QHBoxLayout(mSpinnerStackView);
  mSpinner = new QProgressBar(mSpinnerStackView);
  mSpinner->setObjectName(QStringLiteral("spinner"));
  mSpinner->setRange(0, 1);
  mSpinner->setTextVisible(false);
  mSpinner->setFixedWidth(120);
  mSpinnerText = new QLabel(localizedString(QStringLiteral("WaitingToPlugIn")), mSpinnerStackView);
  mSpinnerText->setObjectName(QStringLiteral("spinnerText"));
  spinnerLine->addStretch(1);
  spinnerLine->addWidget(mSpinner);
  spinnerLine->addWidget(mSpinnerText);
  spinnerLine->addStretch(1);
  layout->addWidget(mSpinnerStackView);
  mSpinnerStackView->hide();

  mBack = namedButton(localizedString(QStringLiteral("Back")), "back", this);
  mTryAgain = namedButton<PrimaryButton>(localizedString(QStringLiteral("SearchAgain")), "tryAgain", this);
  addButtonRow(layout, {mBack}, {mTryAgain});
  connect(mBack, &QPushButton::clicked, this, [this] { backPressed(); });
  connect(mTryAgain, &QPushButton::clicked, this, [this] { tryAgainPressed(); });

  QPointer<AddDeviceHelpViewController> self(this);
  mDynamicObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kAddDeviceHelpDynamicNotification), [self](const platform::Notification& n) {
        const auto page =
            n.userInfo.value(QString::fromLatin1(kAddDeviceHelpDynamicViewController)).value<HelpPagePtr>();
        if (self && page) self->displayContent(page);
      });
  mListening.start();
  displayContent(mDestinationViewController);
  if (mIsANTDevice) {
    if (add_device::antHostStatus(mIpcClient) != add_device::kAntStickReady) {
      mSpinner->setRange(0, 0);
      mSpinnerStackView->show();
    }
    mBannerTimer->start(UIConstants::scaledMilliseconds(kAntStickBannerDelay));
  }
}

AddDeviceHelpViewController::~AddDeviceHelpViewController() {
  stopWatching();
  // The contents belong to their records: they leave this page's views before it goes.
  if (mShownContent) mShownContent->setParent(nullptr);
}

bool AddDeviceHelpViewController::spinnerShown() const { return !mSpinnerStackView->isHidden(); }
bool AddDeviceHelpViewController::bannerCheckPending() const { return mBannerTimer->isActive(); }

void AddDeviceHelpViewController::stopWatching() {
  mBannerTimer->stop();
  mDynamicObserver.remove();
  mListening.stop();
}

void AddDeviceHelpViewController::viewWillDisappear(bool) { stopWatching(); }

void AddDeviceHelpViewController::displayContent(const HelpPagePtr& page) {
  if (mShownContent) {
    mContainerLayout->removeWidget(mShownContent.get());
    mShownContent->hide();
    mShownContent->setParent(nullptr);
  }
  mShownContent = page;
  if (!page) return;
  page->setParent(mContainerStackView);
  mContainerLayout->addWidget(page.get());
  page->show();
}

void AddDeviceHelpViewController::displayAntStickNotConnectedBanner() {
  if (add_device::antHostStatus(mIpcClient) == add_device::kAntStickReady) return;
  mNotification = PageNotification::notificationWithDisplayText(
      localizedString(QStringLiteral("AntStickTimeoutBanner")), kAntStickBannerType, kBannerDisplayError);
  mNotificationCenter.postNotification(mNotification);
}

void AddDeviceHelpViewController::dismissBanner() {
  if (!mNotification) return;
  mNotificationCenter.dismissNotification(mNotification);
  mNotification.reset();
}

void AddDeviceHelpViewController::antStickConnectionChanged(bool connected) {
  if (!connected) return;
  mSpinnerStackView->hide();
  mSpinner->setRange(0, 1);
  if (mDestinationViewController && mDestinationViewController->backDestination())
    displayContent(mDestinationViewController->backDestination());
  dismissBanner();
}

void AddDeviceHelpViewController::backPressed() {
  dismissBanner();
  mNavController.popToKindOfViewController(NoDevicesFoundViewController::staticMetaObject, true);
}

void AddDeviceHelpViewController::tryAgainPressed() {
  if (mHelpItemName == localizedString(QStringLiteral("KestruneQuorralAndOutdoor"))) {
    IPCServiceProtocol* service = mIpcClient.service();
    bool communicator = false;
    if (service)
      for (const UnsupportedDevice& device : service->getAttachedUnsupportedDevices())
        communicator = communicator || device.unsupportedDeviceType() == kSatelliteCommunicatorType;
    if (communicator) {
      auto* page = new AddDeviceHelpViewController(mNavController, mNotificationCenter,
                                                   AddDeviceHelpItemFactory::getDrovasTemplate(), false, mIpcClient,
                                                   localizedString(QStringLiteral("Drovas")));
      NavigationController& stack = mNavController;
      backPressed();
      stack.pushViewController(page, true);
      return;
    }
  }
  mNavController.popToKindOfViewController(DeviceDetectionViewController::staticMetaObject, true);
}
