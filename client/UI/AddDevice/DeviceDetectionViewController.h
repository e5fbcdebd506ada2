#pragma once
// The device search, where the add-device flow starts: it asks the user to plug in a device,
// an SD card or the ANT stick, asks the service every 5 seconds to announce attached new
// devices, runs ANT searches, lists what its view providers find (one row per item), and hands
// on to the add-device wizard, the pairing page, the help pages or, after 61 seconds without a
// find, the no-devices page. "Search again" hides the listed items for the rest of the page's
// life. The marine-only form lists marine devices and chart cards (and unsupported and
// automotive devices), runs no ANT search and remounts nothing.
//
// Every time (search period, refresh, the plug-in view's 2 seconds, ANT retries) runs on the
// user interface's time scale; the page's clock (program seconds) can be replaced for tests.

#include "client/UI/AddDevice/DDViewProvider.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/IPC/IPCAccountCallbacks.h"
#include "core/IPC/IPCDeviceCallbacks.h"
#include "core/account/Account.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class DelayedDispatch;
class NavigationController;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTimer;
class QVBoxLayout;
class LinkButton;
class ServiceClient;
class WebInstallAgent;

class DeviceDetectionViewController : public QWidget,
                                      public PageStackViewController,
                                      public DDViewProviderDelegate,
                                      public ipc::AccountCallbacks,
                                      public ipc::DeviceCallbacks,
                                      public HidesNavBar,
                                      public ShowsBackButton {
  Q_OBJECT

 public:
  static constexpr double kSearchPeriod = 61.0;
  static constexpr double kRefreshInterval = 5.0;
  static constexpr double kMinimumAttachViewTime = 2.0;
  static constexpr double kAntRetryAfterError = 5.0;
  static constexpr int kMaximumTableHeight = 530;
  static constexpr int kMarineSignInState = 4;
  static constexpr int kMarineSignInTickets = 2;

  struct Options {
    bool displayOnlyMarineDevices = false;
    bool findAntDevices = false;
    bool showMarineSignIn = true;
    WebInstallAgent* webInstallAgent = nullptr;
  };
  // The marine-only page; the general page (with or without ANT search, in a web-install flow).
  static Options marineDetection() { return {true, false, false, nullptr}; }
  static Options general(bool findAntDevices, WebInstallAgent* agent = nullptr) {
    return {false, findAntDevices, true, agent};
  }

  DeviceDetectionViewController(NavigationController& navController, BannerBar& notificationVC,
                                ServiceClient& ipcClient, Options options, QWidget* parent = nullptr);
  ~DeviceDetectionViewController() override;

  // Seconds of the program's clock (the time scale applied); tests set their own.
  void setClock(std::function<double()> clock) { mClock = std::move(clock); }

  // The navigation bar's questions.
  bool hideNavBar() const override { return !mOptions.displayOnlyMarineDevices; }
  bool showBackButton() const override { return mOptions.displayOnlyMarineDevices; }

  // PageStackViewController
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The search's steps.
  void loadAttachView();
  void searchForConnnectedDevices();
  void searchForAntDevices();
  void searchForQmvCards();
  void loadDeviceFoundView();
  void updateConstraintsAndDisplayDevice();
  // Rows for the unsupported devices attached now that have none and are not hidden.
  void detectUnsupportedDevices();

  // Actions.
  void cancel();
  void helpButtonPressed();
  void signInButtonPressed();
  void searchAgainPressed();

  // DDViewProviderDelegate
  void connectedDevicesChanged(DetectedItemViewController* view, std::optional<DetectedItemId> removedItemId) override;
  void progressChanged(bool adding) override;

  // The service's callbacks the page follows.
  void antStickConnectionChanged(bool connected) override;
  void antDeviceSearchComplete(bool found, const std::optional<Error>& error) override;
  void newDeviceUpdated(const ClientDeviceInfo& device, qint32 reason) override;
  void deviceDetailsFailed(const ClientDeviceInfo& device, const std::optional<Error>& error) override;
  void getAccountComplete(const std::optional<GetAccountResponse>& response) override;

  // The table of found items.
  int numberOfRowsInTableView() const { return int(mDetectedItems.size()); }
  QWidget* viewForRow(int row) const;
  double heightOfRow(int row) const;
  int tableHeight() const { return mTableHeight; }

  const Options& options() const { return mOptions; }
  const QList<QPointer<DetectedItemViewController>>& detectedItems() const { return mDetectedItems; }
  const QHash<quint32, ClientDeviceInfo>& antExclusions() const { return mAntExclusions; }
  const ViewProviderContainer& viewProviderContainer() const { return *mViewProviderContainer; }
  bool searching() const { return mSearching; }
  bool viewIsVisible() const { return mViewIsVisible; }
  double searchStartTime() const { return mSearchStartTime; }
  bool showsDeviceFoundView() const;
  // The scaled wait before the next ANT search, -1 while none is scheduled.
  int antRetryInterval() const;
  const std::optional<Account>& account() const { return mAccount; }
  QPushButton* searchAgainButton() const { return mSearchAgainButton; }
  QPushButton* cancelButton() const { return mCancelButton; }
  LinkButton* helpButton() const { return mHelpButton; }
  LinkButton* signInButton() const { return mSignInButton; }

 private:
  void focusFirstRowIfHeld();
  void buildViews();
  void setUpTexts();
  double now() const { return mClock(); }
  double elapsed() const { return now() - mSearchStartTime; }
  void appendRow(DetectedItemViewController* row);
  void removeRowAt(qsizetype index);
  bool hasRowFor(DetectedItemId itemId) const;
  void reloadTable();
  void clearList();
  void setRemount(bool remount);

  NavigationController& mNavController;
  BannerBar& mNotificationVC;
  ServiceClient& mIpcClient;
  Options mOptions;
  std::function<double()> mClock;
  ListenerRegistration mListening;
  std::unique_ptr<ViewProviderContainer> mViewProviderContainer;
  QList<QPointer<DetectedItemViewController>> mDetectedItems;
  QHash<quint32, ClientDeviceInfo> mAntExclusions;
  std::optional<Account> mAccount;
  bool mWaitingForAccount = false;
  bool mSearching = false;
  bool mViewIsVisible = false;
  double mSearchStartTime = 0.0;
  int mTableHeight = 0;

  DelayedDispatch* mRefresh = nullptr;
  DelayedDispatch* mFoundViewDelay = nullptr;
  QTimer* mAntRetry = nullptr;

  QLabel* mTitleText = nullptr;
  QLabel* mSubtitleField = nullptr;
  QLabel* mSearchText = nullptr;
  QLabel* mHintImage = nullptr;
  QLabel* mMarineHintTextField = nullptr;
  LinkButton* mSignInButton = nullptr;
  LinkButton* mHelpButton = nullptr;
  QPushButton* mCancelButton = nullptr;
  QPushButton* mSearchAgainButton = nullptr;
  QLabel* mFoundTitle = nullptr;
  QLabel* mNotTheRightDeviceText = nullptr;
  QStackedWidget* mContainerView = nullptr;
  QWidget* mAttachView = nullptr;
  QWidget* mDeviceFoundView = nullptr;
  QScrollArea* mDevicesNoScrollView = nullptr;
  QWidget* mDevicesTableView = nullptr;
  QVBoxLayout* mTableLayout = nullptr;
};
