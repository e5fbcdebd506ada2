#pragma once
// Pairing an ANT device with the computer's ANT stick:
//   - PairDeviceViewController, the add-device page the search's ANT row opens: it asks the
//     service to authenticate the device and tells the user what to do on it meanwhile (enable
//     pairing, wait, confirm on the device, a time-out with Try Again), follows the stick being
//     unplugged and plugged in again, and on success hands the device on to the add-device wizard
//     (inside a web-install flow first to the agent). An activity tracker that fails is asked
//     again after 1 second, the wait doubling up to 30 seconds, for as long as a stick is there.
//   - RePairDeviceWindowController, the sheet the navigation bar opens when a known ANT device
//     needs pairing again: the same request without the stick's watch and without retries; it
//     ends with 1 once the service reports the paired device, with 0 on Cancel.
// The pairing itself (link, request, passkey) is the service's work; these never see a key.

#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/device/ClientDevice.h"
#include "platform/Error.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <memory>

class ActiveItem;
class AnimatedImageView;
class BannerBar;
class IPCClientListener;
class NavigationController;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTimer;
class ServiceClient;
class WebInstallAgent;

namespace pairing_texts {
// "ConfirmPairingBody1 <b>Yes</b> ConfirmPairingBody2" as rich text.
QString confirmBody();
// The time-out text of the pairing page: the plain generic text for a Wi-Fi scale, else the
// text with a bold "Yes".
QString timeoutBody(bool wifiScale);
// The time-out text of the re-pair sheet for an activity tracker (its PAIR button in bold).
QString activityTrackerTimeoutBody(const QString& model);
}  // namespace pairing_texts

// The views the pairing page and the re-pair sheet share: enable pairing, wait, confirm and
// time-out.
struct PairingViews {
  QStackedWidget* stack = nullptr;
  QWidget* enable = nullptr;
  QWidget* wait = nullptr;
  QWidget* confirm = nullptr;
  QWidget* timeout = nullptr;
  QProgressBar* waitProgress = nullptr;
  QProgressBar* confirmProgress = nullptr;
  QLabel* confirmBody = nullptr;
  QLabel* timeoutBody = nullptr;
};

class PairDeviceViewController : public QWidget, public ipc::DeviceCallbacks, public HidesNavBar {
  Q_OBJECT
  Q_PROPERTY(bool showAntActivityTrackerHelp READ showAntActivityTrackerHelp NOTIFY showAntActivityTrackerHelpChanged)

 public:
  static constexpr double kActivityTrackerHelpDelay = 7.0;
  static constexpr double kFirstRetryDelay = 1.0;
  static constexpr double kMaximumRetryDelay = 30.0;
  enum class View { PlugAnt, Enable, Wait, Confirm, Timeout };

  PairDeviceViewController(ClientDeviceInfo device, ServiceClient& ipcClient, NavigationController& navController,
                           BannerBar& notificationCenter, WebInstallAgent* webInstallAgent = nullptr,
                           QWidget* parent = nullptr);
  ~PairDeviceViewController() override;

  bool hideNavBar() const override { return true; }
  bool showAntActivityTrackerHelp() const { return mShowAntActivityTrackerHelp; }
  View shownView() const { return mShownView; }
  bool isAntStickConnected() const { return mIsAntStickConnected; }
  const ClientDeviceInfo& deviceInfo() const { return mDeviceInfo; }
  // The wait before the next request of a failing activity tracker (seconds, unscaled).
  double nextRetryDelay() const { return mRetryDelay; }
  bool retryPending() const;
  AnimatedImageView* antActivityTrackerHelpImage() const { return mHelpImage; }
  QLabel* antActivityTrackerHelpBody() const { return mHelpBody; }
  QLabel* confirmBodyField() const { return mPairing.confirmBody; }
  QLabel* timeoutBodyField() const { return mPairing.timeoutBody; }
  QWidget* helpPanel() const { return mHelpPanel; }

  void startPairing();
  void showPlugAntView();
  void continueButtonPressed() { startPairing(); }
  void retry() { startPairing(); }
  void cancel();
  void linkButtonPressed();
  void continueAddingDevice();

  // The service's callbacks.
  void deviceAuthenticationComplete(const ClientDeviceInfo& device, const std::optional<Error>& error) override;
  void antStickConnectionChanged(bool connected) override;

 signals:
  void showAntActivityTrackerHelpChanged(bool shown);

 private:
  void buildViews();
  void show(View view);
  void stopListening();
  void sendAuthentication();
  Capabilities capabilities() const;

  ClientDeviceInfo mDeviceInfo;
  ServiceClient& mIpcClient;
  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  WebInstallAgent* mWebInstallAgent;
  ListenerRegistration mListening;
  bool mIsAntStickConnected = false;
  bool mShowAntActivityTrackerHelp = false;
  View mShownView = View::Enable;
  double mRetryDelay = kFirstRetryDelay;
  QTimer* mRetryTimer = nullptr;

  PairingViews mPairing;
  QWidget* mPlugAntView = nullptr;
  QProgressBar* mPlugInAntProgress = nullptr;
  QWidget* mHelpPanel = nullptr;
  QLabel* mHelpTitle = nullptr;
  QLabel* mHelpBody = nullptr;
  AnimatedImageView* mHelpImage = nullptr;
};

class RePairDeviceWindowController : public QDialog, public ipc::DeviceCallbacks {
  Q_OBJECT

 public:
  enum class View { Enable, Wait, Confirm, Timeout };

  RePairDeviceWindowController(ClientDevice device, ServiceClient& client, QWidget* parent = nullptr);
  ~RePairDeviceWindowController() override;

  View shownView() const { return mShownView; }
  const ClientDevice& device() const { return mDevice; }
  QLabel* timeoutBodyField() const { return mPairing.timeoutBody; }

  void startPairing();
  void continueButtonPressed() { startPairing(); }
  void retry() { startPairing(); }
  void cancel();
  void linkButtonPressed();
  void deviceAuthenticationComplete(const ClientDeviceInfo& device, const std::optional<Error>& error) override;

 private:
  void buildViews();
  void show(View view);
  void end(int code);

  ClientDevice mDevice;
  ServiceClient& mIpcClient;
  ListenerRegistration mListening;
  View mShownView = View::Enable;
  PairingViews mPairing;
};
