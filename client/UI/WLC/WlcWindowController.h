#pragma once
// The web checkout window: one store product bought through the maker's checkout widget in an
// embedded page. A step indicator (sign in, check out, receipt) over three areas: the banner
// (purchasing, complete, error), the steps and the content (the sign-in page, the checkout page,
// the already-purchased note, the receipt, the error view). The window signs the user in to the
// store account where needed, checks for a conflicting purchase, shows the checkout page,
// follows the order to its outcome and offers the next step from the receipt; the page that
// comes next is pushed once the modal session has ended.
//
// The checkout page reaches the program only through the "ostrel" object of a web channel, and
// only while the page's top frame is on the configured static web host and no order id is known
// yet. The page's one web profile is off the record and shared with the sign-in step. Logged
// addresses carry no query; tokens, codes and page bodies are never logged.
//
// The web engine's headers stay inside this file's source.

#include "client/IPC/IPCClientListener.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/TicketExchanger.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/Util/DialogRunner.h"
#include "core/account/Account.h"
#include "core/oauth/OAuthInfo.h"
#include "core/shopservice/StoreProduct.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class ITServicesTicketExchanger;
class NavigationController;
class QLabel;
class QPushButton;
class QStackedWidget;
class ServerRequest;
class ServiceClient;
class SSOViewController;
class StepIndicatorViewController;
struct PageContext;
class QWebEngineView;
class QWebEngineProfile;
class QProgressBar;
class LinkButton;

// What a checkout is for; it decides the texts, the receipt and the next page.
enum WlcInstallType : qint32 {
  kWlcInstallMap = 1,
  kWlcInstallSafetyCameras = 2,
  kWlcInstallCharts = 3,
  kWlcInstallContent = 4,
  kWlcInstallSdCardMap = 5,
};

enum WlcOrderStatus : quint64 {
  kWlcOrderStatusUnknown = 0,
  kWlcOrderStatusComplete = 1,
  kWlcOrderStatusPending = 2,
};

class WlcWindowController : public QDialog, public SSODelegate, public CheckoutWindowMark {
  Q_OBJECT

 public:
  struct Inputs {
    StoreProduct product;
    WlcCountry country;
    QString discountCode;
    CustomerAccountInfo customerInfo;
    bool skipPurchasedCheck = false;
    qint32 installType = kWlcInstallMap;
  };

  WlcWindowController(Inputs inputs, NavigationController* navController, BannerBar* notificationCenter,
                      ServiceClient& client, std::shared_ptr<const ClientDevice> device,
                      std::shared_ptr<const Account> account, QWidget* parent = nullptr);
  ~WlcWindowController() override;

  // Button actions.
  void cancelPressed();
  void okButtonPressed();
  void buyPurchasedProductAgain();
  void contactUsPressed();
  void primaryButtonPressed();
  void installLaterPressed();
  // The licence agreements and the install of what was bought, once the device is connected.
  void agreeAndInstall(int type);
  void viewReceiptPressed();
  void goToYourAccountPressed();

  // The sign-in step's outcome.
  void completedWithStatus(int status, const std::optional<Error>& error) override;

  // Steps.
  void checkProductStatus();
  void loadWlcWebview();
  void createAndLoadWlcUrlWithPartNumbers(const QStringList& partNumbers);
  void display500Error();
  void displayOrderCanceled();
  void displayInvalidAlert();
  // Leaving the checkout: asks first, unless nothing is to be lost; `leave` runs on the answer
  // that leaves.
  void displayShouldExitAlert(std::function<void()> leave);
  void showReceipt();

  // The checkout page's events (through the bridge).
  void successEvent(const QVariant& orderIds);
  void errorEvent(const QVariant& errorCode);
  void canceledEvent();
  void invalidEvent();

  // Service callbacks.
  void updatesAvailable(const UpdateGroup& group);
  void updateCheckForDevice(quint32 unitId, const std::optional<Error>& error);
  void serviceConnectionLost();
  void sellableChartRegionArrived(const std::optional<SellableChartRegionForOrderResponse>& response,
                                  const QString& orderId, const std::optional<Error>& error);

  // Whether the checkout page may reach the window now: its top frame on the static web host
  // and no order id yet.
  bool bridgeAllowed() const;
  bool bridgeInstalled() const;
  // The checkout page's address now.
  QUrl pageUrl() const;

  // State, for the tests.
  const QString& orderID() const { return mOrderID; }
  quint64 orderStatusCode() const { return mOrderStatusCode; }
  qint64 orderStatusRetryCount() const { return mOrderStatusRetryCount; }
  bool isWlcLoading() const { return mIsWlcLoading; }
  bool isOnReceiptView() const { return mIsOnReceiptView; }
  bool exitingFromErrorView() const { return mExitingFromErrorView; }
  bool skipSSOFlowFailed() const { return mSkipSSOFlowFailed; }
  bool checkingForUpdates() const { return mCheckingForUpdates; }
  bool wasOrderCanceled() const { return mWasOrderCanceled; }
  const CustomerAccountInfo& customerInfo() const { return mCustomerInfo; }
  const QUrl& receiptUrl() const { return mReceiptUrl; }
  const QUrl& accountUrl() const { return mAccountUrl; }
  const std::optional<UpdateRequest>& updateRequest() const { return mUpdateRequest; }
  QWidget* currentContent() const;
  QWidget* ssoView() const { return mSsoView; }
  QWidget* wlcView() const { return mWlcView; }
  QWidget* alreadyPurchasedView() const { return mAlreadyPurchasedView; }
  QWidget* receiptView() const { return mReceiptView; }
  QWidget* errorView() const { return mErrorView; }
  QWidget* currentBanner() const;
  QWidget* completeBannerView() const { return mCompleteBannerView; }
  QWidget* errorBannerView() const { return mErrorBannerView; }
  SSOViewController* ssoViewController() const { return mSsoViewController; }
  QWebEngineView* wlcWebView() const { return mWlcWebView; }
  StepIndicatorViewController* stepsVC() const { return mStepsVC; }
  QLabel* receiptHeaderOne() const { return mReceiptHeaderOne; }
  QLabel* receiptBodyOne() const { return mReceiptBodyOne; }
  QLabel* receiptHeaderTwo() const { return mReceiptHeaderTwo; }
  QLabel* receiptBodyTwo() const { return mReceiptBodyTwo; }
  QLabel* receiptViewDescription() const { return mReceiptViewDescription; }
  QLabel* receiptViewNote() const { return mReceiptViewNote; }
  QPushButton* receiptPrimaryButton() const { return mReceiptPrimaryButton; }
  QPushButton* receiptInstallLaterButton() const { return mReceiptInstallLaterButton; }
  QWidget* receiptOrderHistoryView() const { return mReceiptOrderHistoryView; }
  QLabel* errorHeader() const { return mErrorHeader; }
  QLabel* errorBodyOne() const { return mErrorBodyOne; }
  QLabel* errorBodyTwo() const { return mErrorBodyTwo; }
  QLabel* errorBannerText() const { return mErrorBannerText; }
  QPushButton* contactUsButton() const { return mContactUsButton; }
  QPushButton* alreadyPurchasedBuyAgainButton() const { return mAlreadyPurchasedBuyAgainButton; }
  QLabel* purchasingValue() const { return mPurchasingValue; }

  // How long the window waits for the device's update check after a complete order before it
  // shows the receipt anyway (the setting "CheckoutUpdateCheckTimeoutSeconds", 60 by default).
  static double updateCheckTimeoutSeconds();
  // The delay between two order polls (5 s; tests shorten it).
  static void setRetryDelayMilliseconds(int milliseconds);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  class Page;
  friend class Page;

  void buildViews();
  void setUpTexts();
  void startSignInOrCheck();
  void showSignInStep(quint64 state, const std::optional<QString>& email);
  void loadAddress(const QUrl& address);
  void loadStarted();
  void loadFinished(int httpStatus, bool ok, bool cancelled);
  bool acceptNavigation(const QUrl& url, bool isMainFrame);
  void setBridgeInstalled(bool installed);
  void setWlcLoading(bool loading);
  void getOrderStatus();
  void getSellableChartRegion();
  void updateWebLinksWithOrder(const QString& orderId);
  void configureReceiptViewHeaderWithOrderNumber(const QString& orderId);
  void configureReceiptViewWithOrderNumber(const QString& orderId);
  void configureMarineReceiptViewWithOrderNumber(const QString& orderId, quint64 status);
  void orderComplete();
  void startUpdateCheck();
  void showContent(QWidget* panel);
  void showBanner(QWidget* banner);
  void showErrorPanels();
  void closeModal();
  void finishClosing();
  // The page pushed once the window has closed.
  template <typename Door>
  void pushNextPage(typename Door::Args arguments);
  void popToDashboard(bool animated);
  bool isMap() const { return mInputs.installType == kWlcInstallMap; }
  QString unitKey() const;
  quint32 unitID() const;
  bool autoOemDevice() const;

  Inputs mInputs;
  NavigationController* mNavController = nullptr;
  BannerBar* mNotificationCenter = nullptr;
  ServiceClient& mClient;
  std::shared_ptr<const ClientDevice> mDevice;
  std::shared_ptr<const Account> mAccount;
  CustomerAccountInfo mCustomerInfo;
  std::unique_ptr<ITServicesTicketExchanger> mTicketExchanger;
  ListenerRegistration mListening;
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);

  QString mOrderID;
  quint64 mOrderStatusCode = kWlcOrderStatusUnknown;
  qint64 mOrderStatusRetryCount = 0;
  QString mSellableChartRegionId;
  std::optional<StoreProduct> mPurchasedProduct;
  std::optional<StoreProduct> mConflictingProduct;
  std::optional<UpdateRequest> mUpdateRequest;
  std::function<QWidget*(const PageContext&)> mNextPage;
  QUrl mAccountUrl;
  QUrl mReceiptUrl;
  bool mIsWlcLoading = false;
  bool mHasReceivedJavaScriptEvent = false;
  bool mIsOnReceiptView = false;
  bool mExitingFromErrorView = false;
  bool mShouldSkipExitConfirm = false;
  bool mShouldPopToDashboard = false;
  bool mWasOrderCanceled = false;
  bool mSkipSSOFlowFailed = false;
  bool mRetryOnViewChartsPressed = false;
  bool mCheckingForUpdates = false;
  bool mClosing = false;
  bool mInvalidAfterClose = false;
  int mUpdateCheckGeneration = 0;

  QWebEngineProfile* mProfile = nullptr;
  Page* mPage = nullptr;
  QObject* mBridge = nullptr;
  QObject* mChannel = nullptr;
  bool mBridgeInstalled = false;

  QStackedWidget* mBannerView = nullptr;
  QWidget* mPurchaseBannerView = nullptr;
  QWidget* mCompleteBannerView = nullptr;
  QWidget* mErrorBannerView = nullptr;
  QLabel* mPurchasing = nullptr;
  QLabel* mPurchasingValue = nullptr;
  QPushButton* mCancelButton = nullptr;
  QLabel* mCompleteBannerText = nullptr;
  QLabel* mErrorBannerText = nullptr;
  QWidget* mBubbleView = nullptr;
  StepIndicatorViewController* mStepsVC = nullptr;
  QStackedWidget* mContentView = nullptr;
  QWidget* mSsoView = nullptr;
  SSOViewController* mSsoViewController = nullptr;
  QWidget* mWlcView = nullptr;
  QWebEngineView* mWlcWebView = nullptr;
  QProgressBar* mWlcSpinner = nullptr;
  QStackedWidget* mWlcStack = nullptr;
  QWidget* mWlcSpinnerView = nullptr;
  QWidget* mAlreadyPurchasedView = nullptr;
  QLabel* mAlreadyPurchasedHeader = nullptr;
  QLabel* mAlreadyPurchasedBody = nullptr;
  QPushButton* mAlreadyPurchasedBuyAgainButton = nullptr;
  QWidget* mReceiptView = nullptr;
  QLabel* mReceiptHeaderOne = nullptr;
  QLabel* mReceiptBodyOne = nullptr;
  QPushButton* mReceiptViewReceiptButton = nullptr;
  QLabel* mReceiptViewDescription = nullptr;
  QLabel* mReceiptViewNote = nullptr;
  QLabel* mReceiptHeaderTwo = nullptr;
  QLabel* mReceiptBodyTwo = nullptr;
  QPushButton* mReceiptPrimaryButton = nullptr;
  QPushButton* mReceiptInstallLaterButton = nullptr;
  QWidget* mReceiptOrderHistoryView = nullptr;
  QLabel* mReceiptHeaderThree = nullptr;
  QLabel* mReceiptBodyThree = nullptr;
  QPushButton* mReceiptGoToAccountButton = nullptr;
  QWidget* mErrorView = nullptr;
  QLabel* mErrorHeader = nullptr;
  QLabel* mErrorBodyOne = nullptr;
  QLabel* mErrorBodyTwo = nullptr;
  QPushButton* mErrorViewOkButton = nullptr;
  QPushButton* mContactUsButton = nullptr;
  // The question before leaving the checkout, while it is open.
  Question mExitQuestion;
};

// Registers "WlcWindowController" with the page factory (arguments "product", "country",
// "discountCode", "customerGuid", "localeCode", "email", "skipPurchasedCheck", "installType",
// "pageContext").
void registerWlcWindow();
