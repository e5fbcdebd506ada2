#pragma once
// The one main window: a navigation bar at the top, the banner bar below it and the content
// area with the page stack rooted at the device hub, and the web-install agent of the window. It also owns the
// first-run welcome page, the internet check with its banner and the warning about a non-production server environment,
// tells the service whether the window is open, and shows the service's server notifications as banners.

#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/IPC/IPCNotificationCallbacks.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class BannerBar;
class DeviceHubNavigation;
class NavBarViewController;
class NavigationController;
class NotificationViewController;
class WebInstallManifestAgent;
class ReachabilityMonitor;
class ReachabilityProbe;
class WelcomeViewController;

inline constexpr char kWelcomeShownKey[] = "Welcome_Shown";

class MainWindowController : public QMainWindow, public ipc::NotificationCallbacks {
  Q_OBJECT

 public:
  struct Options {
    // Null: the network probe of the system.
    std::shared_ptr<ReachabilityProbe> reachabilityProbe;
    // Seconds since the reference date; null: the system clock.
    std::function<double()> clock;
    // The overrides property list; empty: the program's own.
    QString overridesPath;
  };

  MainWindowController(ServiceClient& client, Options options);
  explicit MainWindowController(ServiceClient& client) : MainWindowController(client, Options{}) {}
  ~MainWindowController() override;

  NavigationController* navigationController() const { return mNavigationController.get(); }
  BannerBar* notificationViewController() const;
  NotificationViewController* notificationBar() const { return mNotificationViewController; }
  NavBarViewController* navBarViewController() const { return mNavBarViewController; }
  QWidget* deviceHubViewController() const { return mDeviceHubViewController; }
  QWidget* navBarView() const { return mNavBarView; }
  QWidget* notificationView() const { return mNotificationView; }
  QWidget* contentView() const { return mContentView; }
  QWidget* welcomeViewController() const { return mWelcomeViewController; }
  ReachabilityMonitor& reachability() const { return *mReachability; }
  ServiceClient& client() const { return mClient; }
  // The window's web-install agent (the navigation bar hands it manifest addresses).
  WebInstallManifestAgent* webInstallAgent() const { return mWebInstallAgent.get(); }

  // Asked before the window closes; false keeps it open (the quit rules of the program).
  void setCloseHandler(std::function<bool()> handler) { mCloseHandler = std::move(handler); }

  // The service's server notifications, as banners.
  void notificationsAvailable(const QList<DodozeNotification>& notifications) override;

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void windowDidLoad();
  void showEnvironmentWarning();
  void reportWindowOpen(bool open, const char* logText);
  // The window's size, place and maximised state as the user left them, kept across starts.
  void restoreFrame();
  void saveFrame() const;

  ServiceClient& mClient;
  Options mOptions;
  std::unique_ptr<NavigationController> mNavigationController;
  NotificationViewController* mNotificationViewController = nullptr;
  NavBarViewController* mNavBarViewController = nullptr;
  std::unique_ptr<DeviceHubNavigation> mNullDeviceHub;
  std::unique_ptr<WebInstallManifestAgent> mWebInstallAgent;
  QPointer<QWidget> mDeviceHubViewController;
  QPointer<QWidget> mWelcomeViewController;
  QWidget* mNavBarView = nullptr;
  QWidget* mNotificationView = nullptr;
  QWidget* mContentView = nullptr;
  std::shared_ptr<ReachabilityProbe> mProbe;
  std::unique_ptr<ReachabilityMonitor> mReachability;
  ListenerRegistration mListening{mClient};
  std::function<bool()> mCloseHandler;
  bool mReportedOpen = false;
};
