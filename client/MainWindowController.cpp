#include "client/MainWindowController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/NavBar/NavBarViewController.h"
#include "client/UI/Notifications/NotificationViewController.h"
#include "client/UI/Shared/DLCOperationTracker.h"
#include "client/UI/Shared/Doors/HubDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/Reachability.h"
#include "client/UI/Update/WebInstallManifestAgent.h"
#include "client/UI/WelcomeViewController.h"
#include "client/Util/Colors.h"
#include "client/Util/SheetAttachment.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/notifications/DodozeNotification.h"
#include "core/util/NonVol.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr char kMainWindowFrameKey[] = "MainWindowFrame";

QWidget* area(QWidget* parent, const char* name) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  return widget;
}

}  // namespace

MainWindowController::MainWindowController(ServiceClient& client, Options options)
    : mClient(client), mOptions(std::move(options)) {
  DLOG_INFO("MainWindowController - init");
  setObjectName(QStringLiteral("MainWindow"));
  setProgramWindow(this);
  windowDidLoad();
}

MainWindowController::~MainWindowController() {
  saveFrame();
  mListening.stop();
  mReachability.reset();
  // The pages take their banners back from the bar as they go, so they go before it (the bar,
  // made first, would otherwise be deleted first).
  if (mNavigationController) delete mNavigationController->view();
}

void MainWindowController::windowDidLoad() {
  DLOG_INFO("MainWindowController - did load");
  setWindowTitle(localizedString(QStringLiteral("DodozeOstrel")));
  resize(1000, 700);
  setMinimumSize(800, 560);
  restoreFrame();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  mNavBarView = area(central, "navBarView");
  mNotificationView = area(central, "notificationView");
  mContentView = area(central, "contentView");
  layout->addWidget(mNavBarView);
  layout->addWidget(mNotificationView);
  layout->addWidget(mContentView, 1);
  setCentralWidget(central);
  QPalette palette = central->palette();
  palette.setColor(QPalette::Window, Colors::sharedInstance().background);
  central->setPalette(palette);
  central->setAutoFillBackground(true);

  mNavigationController = std::make_unique<NavigationController>(QRect(QPoint(0, 0), mContentView->size()));

  auto* banners = new NotificationViewController(mNotificationView);
  mNotificationViewController = banners;
  setAndPinSubview(mNotificationView, banners);
  banners->collapse();

  const PageContext context{mNavigationController.get(), mNotificationViewController};
  mDeviceHubViewController = doors::open<doors::DeviceHubPage>(context);
  mNavigationController->setRootViewController(mDeviceHubViewController, false);
  setAndPinSubview(mContentView, mNavigationController->view());

  mProbe = mOptions.reachabilityProbe ? mOptions.reachabilityProbe : std::make_shared<NetworkReachabilityProbe>();
  auto clock = mOptions.clock ? mOptions.clock : [] { return UIConstants::now(); };
  mReachability = std::make_unique<ReachabilityMonitor>(*mProbe, *mNotificationViewController, clock);
  // The first check runs once the window has been drawn.
  QTimer::singleShot(100, mReachability.get(), &ReachabilityMonitor::start);

  auto& defaults = platform::UserDefaults::standard();
  if (!defaults.boolForKey(QString::fromLatin1(kWelcomeShownKey))) {
    auto* welcome = new WelcomeViewController(*mNavigationController, *mNotificationViewController);
    mWelcomeViewController = welcome;
    mNavigationController->pushViewController(welcome, false);
    // On top until Get Started; shown once it is on screen, not before.
    mNavigationController->keepOnTop(welcome);
    welcome->setShownHandler(
        [] { platform::UserDefaults::standard().setBool(true, QString::fromLatin1(kWelcomeShownKey)); });
  }

  // The device hub selects devices and accounts for the bar when it can.
  auto* hub = dynamic_cast<DeviceHubNavigation*>(mDeviceHubViewController.data());
  if (!hub) {
    mNullDeviceHub = std::make_unique<NullDeviceHubNavigation>();
    hub = mNullDeviceHub.get();
  }
  mWebInstallAgent = std::make_unique<WebInstallManifestAgent>(
      *mNavigationController, *mNotificationViewController, *hub, mClient, EulaAgent::sharedInstance(),
      DLCOperationTracker::sharedInstance(), ActiveItem::sharedInstance());
  mNavBarViewController = new NavBarViewController(
      mClient, *mNavigationController, *mNotificationViewController, ActiveItem::sharedInstance(),
      PendingItem::sharedInstance(), NavBarViewController::Peers{hub, mWebInstallAgent.get(), nullptr}, mNavBarView);
  setAndPinSubview(mNavBarView, mNavBarViewController);
  mNavBarViewController->collapse(false);

  mListening.listenWith(std::make_shared<PageListener>(this));
  mListening.start();
  if (auto* service = mClient.service()) service->checkForNotifications();

  showEnvironmentWarning();
}

BannerBar* MainWindowController::notificationViewController() const { return mNotificationViewController; }

void MainWindowController::showEnvironmentWarning() {
  const QString path = mOptions.overridesPath.isEmpty() ? NonVol::overridesPath() : mOptions.overridesPath;
  if (!QFileInfo::exists(path)) return;
  const auto overrides = platform::PropertyList::readDictionary(path);
  if (!overrides) return;
  const QString environment = overrides->value(QStringLiteral("Environment")).toString();
  if (environment.isEmpty() || environment == QLatin1String("Production")) return;
  setWindowTitle(QStringLiteral("%1 - %2 %3")
                     .arg(localizedString(QStringLiteral("DodozeOstrel")), environment, QStringLiteral("Server")));
  const QString text = fillText(QStringLiteral("EnvironmentWarning"), {environment});
  mNotificationViewController->postNotification(
      BannerRequest{text, kBannerTypeGlobal, kBannerDisplayInformation, 0, true});
}

void MainWindowController::notificationsAvailable(const QList<DodozeNotification>& notifications) {
  for (const DodozeNotification& notification : notifications)
    mNotificationViewController->postNotification(PageNotification::notificationWithDodozeNotification(notification));
}

void MainWindowController::reportWindowOpen(bool open, const char* logText) {
  DLOG_INFO("{}", logText);
  mReportedOpen = open;
  if (auto* service = mClient.service()) service->setIsClientWindowStatusOpen(open);
}

void MainWindowController::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if (windowState() & Qt::WindowMinimized) {
      reportWindowOpen(false, "MainWindowController - minimized");
    } else if (change->oldState() & Qt::WindowMinimized) {
      reportWindowOpen(true, "MainWindowController - de-minimized");
    }
  } else if (event->type() == QEvent::ActivationChange && isActiveWindow() && !mReportedOpen) {
    reportWindowOpen(true, "MainWindowController - open/focused");
  }
}

void MainWindowController::closeEvent(QCloseEvent* event) {
  if (mCloseHandler && !mCloseHandler()) {
    event->ignore();
    return;
  }
  reportWindowOpen(false, "MainWindowController - close");
  saveFrame();
  event->accept();
}

void MainWindowController::restoreFrame() {
  const QString saved = platform::UserDefaults::standard().stringForKey(QString::fromLatin1(kMainWindowFrameKey));
  if (!saved.isEmpty()) restoreGeometry(QByteArray::fromBase64(saved.toLatin1()));
}

void MainWindowController::saveFrame() const {
  platform::UserDefaults::standard().setString(QString::fromLatin1(saveGeometry().toBase64()),
                                               QString::fromLatin1(kMainWindowFrameKey));
}
