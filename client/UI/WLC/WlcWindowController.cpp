#include "client/UI/WLC/WlcWindowController.h"

#include "client/IPC/FunctionListener.h"
#include "client/Shop/UiShopQueries.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/GetAuthenticatedSSOURLDelegate.h"
#include "client/UI/Shared/ITServicesTicketExchanger.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/SSOConfig.h"
#include "client/UI/Shared/SSOViewController.h"
#include "client/UI/Shared/StoreSignIn.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Shared/WlcHelper.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/TicketCapture.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Util/WebPageSupport.h"
#include "client/UI/WLC/WlcCheckoutAddress.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/Voucher/VoucherQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/services/marine/MarineMessages.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

QString format(const char* key, const QStringList& values) { return fillText(QString::fromLatin1(key), values); }

constexpr char kUpdateCheckTimeoutKey[] = "CheckoutUpdateCheckTimeoutSeconds";
constexpr double kDefaultUpdateCheckTimeout = 60.0;

// An address as the log may show it: no query, no fragment (they carry tokens and codes).
QString logged(const QUrl& url) { return url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment).toString(); }

// The bridge the checkout page calls, defined in the page's main world before its own scripts:
// the web channel's client library, the "ostrel" object once the channel is up, and the
// setupListeners() function the widget calls once its WLC_Events exists.
QString bridgeScript() {
  QFile library(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
  QString source;
  if (library.open(QIODevice::ReadOnly)) source = QString::fromUtf8(library.readAll());
  else DLOG_ERROR("WlcWindowController: the web channel's script is missing");
  source += QStringLiteral(R"JS(
;(function () {
  if (typeof qt !== 'undefined' && qt.webChannelTransport && typeof QWebChannel !== 'undefined') {
    new QWebChannel(qt.webChannelTransport, function (channel) { window.ostrel = channel.objects.ostrel; });
  }
  window.setupListeners = function () {
    if (typeof WLC_Events === 'undefined') {
      console.log('WLC_Events is not ready.');
      return false;
    }
    function relay(name, argument) {
      return function (event, data) {
        if (typeof window.ostrel === 'undefined') return;
        var method = window.ostrel[name];
        if (typeof method !== 'function') return;
        if (argument) method((data || {})[argument]);
        else method();
      };
    }
    WLC_Events.addListener('success', relay('success', 'orderId'));
    WLC_Events.addListener('canceled', relay('canceled'));
    WLC_Events.addListener('error', relay('error', 'errorCode'));
    WLC_Events.addListener('invalid', relay('invalid'));
    WLC_Events.addListener('dpl', relay('dpl'));
    console.log('Finished wiring up WLC events.');
    return true;
  };
})();
)JS");
  return source;
}

std::shared_ptr<IPCClientListener> listenerFor(WlcWindowController* window) {
  auto listener = std::make_shared<FunctionListener>(window);
  listener->onUpdatesAvailable = [window](const UpdateGroup& group) { window->updatesAvailable(group); };
  listener->onUpdateCheckForDevice = [window](quint32 unitId, const std::optional<Error>& error) {
    window->updateCheckForDevice(unitId, error);
  };
  listener->onServiceConnectionLost = [window] { window->serviceConnectionLost(); };
  listener->onGetSellableChartRegionForOrderComplete =
      [window](const std::optional<SellableChartRegionForOrderResponse>& response, const QString& orderId,
               const std::optional<Error>& error) { window->sellableChartRegionArrived(response, orderId, error); };
  return listener;
}

// The object the checkout page reaches as "ostrel". Every call is checked again against the
// page's address and the order state: a page of another origin, or a page after the order id is
// known, reaches nothing.
class CheckoutBridge final : public QObject {
  Q_OBJECT

 public:
  explicit CheckoutBridge(WlcWindowController* owner) : QObject(owner), mOwner(owner) {}

  Q_INVOKABLE void success(const QVariant& orderIds) {
    if (allowed("success")) mOwner->successEvent(orderIds);
  }
  Q_INVOKABLE void error(const QVariant& errorCode) {
    if (allowed("error")) mOwner->errorEvent(errorCode);
  }
  Q_INVOKABLE void canceled() {
    if (allowed("canceled")) mOwner->canceledEvent();
  }
  Q_INVOKABLE void invalid() {
    if (allowed("invalid")) mOwner->invalidEvent();
  }

 private:
  bool allowed(const char* event) const {
    if (mOwner->bridgeAllowed()) return true;
    DLOG_WARN("WlcWindowController: {} JavaScript event of {} ignored", event, logged(mOwner->pageUrl()));
    return false;
  }
  WlcWindowController* mOwner;
};

QWidget* panel(QWidget* parent, const char* name) {
  auto* widget = new QWidget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QPushButton* button(const QString& title, QWidget* parent, const char* name) {
  auto* b = new QPushButton(title, parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The checkout page: its navigations decide whether the bridge is there, and windows it asks
// for open in the browser.
class WlcWindowController::Page final : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, WlcWindowController* owner) : QWebEnginePage(profile, owner), mOwner(owner) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return mOwner->acceptNavigation(url, isMainFrame);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return new BrowserHandoffPage(profile(), this); }
  // The page's console carries the page's own texts: not logged.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int, const QString&) override {}

 private:
  WlcWindowController* mOwner;
};

double WlcWindowController::updateCheckTimeoutSeconds() {
  const QVariant value = platform::UserDefaults::standard().objectForKey(QString::fromLatin1(kUpdateCheckTimeoutKey));
  bool ok = false;
  const double seconds = value.toDouble(&ok);
  return ok && seconds > 0 ? seconds : kDefaultUpdateCheckTimeout;
}

WlcWindowController::WlcWindowController(Inputs inputs, NavigationController* navController,
                                         BannerBar* notificationCenter, ServiceClient& client,
                                         std::shared_ptr<const ClientDevice> device,
                                         std::shared_ptr<const Account> account, QWidget* parent)
    : QDialog(parent),
      mInputs(std::move(inputs)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mClient(client),
      mDevice(std::move(device)),
      mAccount(std::move(account)),
      mCustomerInfo(mInputs.customerInfo),
      mListening(mClient, listenerFor(this)) {
  setObjectName(QStringLiteral("WlcWindowController"));
  setModal(true);
  resize(860, 720);
  mTicketExchanger = std::make_unique<ITServicesTicketExchanger>(this);
  DLOG_INFO("WlcWindowController: initialized for partNumber: {}", mInputs.product.partNumber());
  buildViews();
  setUpTexts();
  mListening.start();
  startSignInOrCheck();
}

WlcWindowController::~WlcWindowController() {
  *mAlive = false;
  mListening.stop();
  // The pages go before the profile they render with.
  delete mWlcWebView;
  delete mPage;
  delete mSsoViewController;
}

quint32 WlcWindowController::unitID() const { return mDevice ? mDevice->unitID() : 0; }

QString WlcWindowController::unitKey() const { return QString::number(unitID()); }

bool WlcWindowController::autoOemDevice() const {
  return mDevice && mDevice->capabilities() && mDevice->capabilities()->supportsAutoOemUpdates();
}

void WlcWindowController::buildViews() {
  const Colors& colors = Colors::sharedInstance();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The banner.
  mBannerView = new QStackedWidget(this);
  mBannerView->setObjectName(QStringLiteral("bannerView"));
  mBannerView->setFixedHeight(44);
  mPurchaseBannerView = panel(mBannerView, "purchaseBannerView");
  auto* purchase = new QHBoxLayout(mPurchaseBannerView);
  constexpr QMargins kBarSides{20, 0, 20, 0};
  purchase->setContentsMargins(kBarSides);
  mPurchasing = pageLabel(QString(), mPurchaseBannerView, "purchasing", title_level::kBody);
  purchase->addWidget(mPurchasing);
  mPurchasingValue = pageLabel(QString(), mPurchaseBannerView, "purchasingValue");
  purchase->addWidget(mPurchasingValue, 1);
  // A button of its own, as plain to see as the page's: the purchase can always be left.
  mCancelButton = new QPushButton(mPurchaseBannerView);
  mCancelButton->setObjectName(QStringLiteral("cancelButton"));
  purchase->addWidget(mCancelButton);
  mCompleteBannerView = panel(mBannerView, "completeBannerView");
  auto* complete = new QHBoxLayout(mCompleteBannerView);
  complete->setContentsMargins(kBarSides);
  mCompleteBannerText = pageLabel(QString(), mCompleteBannerView, "completeBannerText", title_level::kBody);
  complete->addWidget(mCompleteBannerText, 1);
  mErrorBannerView = panel(mBannerView, "errorBannerView");
  mErrorBannerView->setAutoFillBackground(true);
  QPalette errorPalette = mErrorBannerView->palette();
  errorPalette.setColor(QPalette::Window, colors.red);
  errorPalette.setColor(QPalette::WindowText, Qt::white);
  mErrorBannerView->setPalette(errorPalette);
  auto* error = new QHBoxLayout(mErrorBannerView);
  error->setContentsMargins(kBarSides);
  mErrorBannerText = pageLabel(QString(), mErrorBannerView, "errorBannerText", title_level::kBody);
  error->addWidget(mErrorBannerText, 1);
  for (QWidget* banner : {mPurchaseBannerView, mCompleteBannerView, mErrorBannerView}) mBannerView->addWidget(banner);
  layout->addWidget(mBannerView);

  // The steps.
  mBubbleView = panel(this, "bubbleView");
  mBubbleView->setFixedHeight(72);
  auto* bubbles = new QVBoxLayout(mBubbleView);
  bubbles->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(mBubbleView);

  // The content.
  mContentView = new QStackedWidget(this);
  mContentView->setObjectName(QStringLiteral("contentView"));
  layout->addWidget(mContentView, 1);

  // One off-the-record profile for the window: cookies in memory only, shared by the sign-in
  // step and the checkout page, gone with the window (so no earlier checkout's cookies are
  // there to clear).
  mProfile = new QWebEngineProfile(this);
  mProfile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  mProfile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

  mSsoView = panel(mContentView, "ssoView");
  auto* sso = new QVBoxLayout(mSsoView);
  sso->setContentsMargins(0, 0, 0, 0);
  mSsoViewController = new SSOViewController(mSsoView, mProfile);
  sso->addWidget(mSsoViewController);

  mWlcView = panel(mContentView, "wlcView");
  auto* wlc = new QStackedWidget(mWlcView);
  auto* wlcLayout = new QVBoxLayout(mWlcView);
  wlcLayout->setContentsMargins(0, 0, 0, 0);
  wlcLayout->addWidget(wlc);
  mPage = new Page(mProfile, this);
  useProgramFont(mPage);
  mPage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  mPage->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  mPage->setBackgroundColor(colors.lightGrey);
  mBridge = new CheckoutBridge(this);
  auto* channel = new QWebChannel(this);
  channel->registerObject(QStringLiteral("ostrel"), mBridge);
  mChannel = channel;
  QWebEngineScript script;
  script.setName(QStringLiteral("ostrel-bridge"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(false);
  script.setSourceCode(bridgeScript());
  mPage->scripts().insert(script);
  mWlcWebView = new QWebEngineView(wlc);
  watchWebLoad(mWlcWebView);
  escapeLeavesPage(mWlcWebView);
  mWlcWebView->setObjectName(QStringLiteral("wlcWebView"));
  mWlcWebView->setPage(mPage);
  auto* spinnerHolder = panel(wlc, "wlcSpinnerView");
  auto* spinnerLayout = new QVBoxLayout(spinnerHolder);
  mWlcSpinner = busySpinner(spinnerHolder, "wlcSpinner");
  mWlcSpinner->setMaximumWidth(160);
  spinnerLayout->addStretch(1);
  spinnerLayout->addWidget(mWlcSpinner, 0, Qt::AlignCenter);
  spinnerLayout->addStretch(2);
  wlc->addWidget(spinnerHolder);
  wlc->addWidget(mWlcWebView);
  connect(mPage, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
    // Only the main frame's load is reported here: a sub-frame's status code is not visible.
    switch (info.status()) {
      case QWebEngineLoadingInfo::LoadStartedStatus: return loadStarted();
      case QWebEngineLoadingInfo::LoadStoppedStatus: return loadFinished(0, false, true);
      case QWebEngineLoadingInfo::LoadSucceededStatus:
      case QWebEngineLoadingInfo::LoadFailedStatus: {
        const int status = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain ? info.errorCode() : 0;
        loadFinished(status, info.status() == QWebEngineLoadingInfo::LoadSucceededStatus, false);
        break;
      }
    }
  });
  mWlcStack = wlc;
  mWlcSpinnerView = spinnerHolder;

  mAlreadyPurchasedView = panel(mContentView, "alreadyPurchasedView");
  auto* already = new QVBoxLayout(mAlreadyPurchasedView);
  constexpr QMargins kPanelColumn{48, 40, 48, 40};
  already->setContentsMargins(kPanelColumn);
  mAlreadyPurchasedHeader =
      pageLabel(QString(), mAlreadyPurchasedView, "alreadyPurchasedHeader", title_level::kSection, true);
  already->addWidget(mAlreadyPurchasedHeader);
  mAlreadyPurchasedBody = pageLabel(QString(), mAlreadyPurchasedView, "alreadyPurchasedBody", 0.0, true);
  already->addWidget(mAlreadyPurchasedBody);
  mAlreadyPurchasedBuyAgainButton = button(QString(), mAlreadyPurchasedView, "alreadyPurchasedBuyAgainButton");
  already->addWidget(mAlreadyPurchasedBuyAgainButton, 0, Qt::AlignLeft);
  already->addStretch(1);

  mReceiptView = panel(mContentView, "receiptView");
  auto* receipt = new QVBoxLayout(mReceiptView);
  constexpr QMargins kReceipt{48, 32, 48, 32};
  receipt->setContentsMargins(kReceipt);
  mReceiptHeaderOne = pageLabel(QString(), mReceiptView, "receiptHeaderOne", title_level::kDialog, true);
  receipt->addWidget(mReceiptHeaderOne);
  mReceiptBodyOne = pageLabel(QString(), mReceiptView, "receiptBodyOne", 0.0, true);
  receipt->addWidget(mReceiptBodyOne);
  mReceiptViewReceiptButton = button(QString(), mReceiptView, "receiptViewReceiptButton");
  receipt->addWidget(mReceiptViewReceiptButton, 0, Qt::AlignLeft);
  mReceiptViewDescription = pageLabel(text("WlcContentDescription"), mReceiptView, "receiptViewDescription", 0.0, true);
  receipt->addWidget(mReceiptViewDescription);
  mReceiptViewNote = pageLabel(QString(), mReceiptView, "receiptViewNote", 0.0, true);
  receipt->addWidget(mReceiptViewNote);
  receipt->addSpacing(20);
  mReceiptHeaderTwo = pageLabel(QString(), mReceiptView, "receiptHeaderTwo", title_level::kDialog, true);
  receipt->addWidget(mReceiptHeaderTwo);
  mReceiptBodyTwo = pageLabel(QString(), mReceiptView, "receiptBodyTwo", 0.0, true);
  receipt->addWidget(mReceiptBodyTwo);
  auto* actions = new QHBoxLayout;
  mReceiptPrimaryButton = button(QString(), mReceiptView, "receiptPrimaryButton");
  mReceiptPrimaryButton->setDefault(true);
  actions->addWidget(mReceiptPrimaryButton);
  mReceiptInstallLaterButton = button(QString(), mReceiptView, "receiptInstallLaterButton");
  actions->addWidget(mReceiptInstallLaterButton);
  actions->addStretch(1);
  receipt->addLayout(actions);
  receipt->addSpacing(20);
  mReceiptOrderHistoryView = panel(mReceiptView, "receiptOrderHistoryView");
  auto* history = new QVBoxLayout(mReceiptOrderHistoryView);
  history->setContentsMargins(0, 0, 0, 0);
  mReceiptHeaderThree =
      pageLabel(QString(), mReceiptOrderHistoryView, "receiptHeaderThree", title_level::kDialog, true);
  history->addWidget(mReceiptHeaderThree);
  mReceiptBodyThree = pageLabel(QString(), mReceiptOrderHistoryView, "receiptBodyThree", 0.0, true);
  history->addWidget(mReceiptBodyThree);
  mReceiptGoToAccountButton = button(QString(), mReceiptOrderHistoryView, "receiptGoToAccountButton");
  history->addWidget(mReceiptGoToAccountButton, 0, Qt::AlignLeft);
  receipt->addWidget(mReceiptOrderHistoryView);
  receipt->addStretch(1);

  mErrorView = panel(mContentView, "errorView");
  auto* errorLayout = new QVBoxLayout(mErrorView);
  errorLayout->setContentsMargins(kPanelColumn);
  mErrorHeader = pageLabel(QString(), mErrorView, "errorHeader", title_level::kSection, true);
  errorLayout->addWidget(mErrorHeader);
  mErrorBodyOne = pageLabel(QString(), mErrorView, "errorBodyOne", 0.0, true);
  errorLayout->addWidget(mErrorBodyOne);
  mErrorBodyTwo = pageLabel(QString(), mErrorView, "errorBodyTwo", 0.0, true);
  errorLayout->addWidget(mErrorBodyTwo);
  auto* errorButtons = new QHBoxLayout;
  mErrorViewOkButton = button(QString(), mErrorView, "errorViewOkButton");
  mErrorViewOkButton->setDefault(true);
  errorButtons->addWidget(mErrorViewOkButton);
  mContactUsButton = button(QString(), mErrorView, "contactUsButton");
  errorButtons->addWidget(mContactUsButton);
  errorButtons->addStretch(1);
  errorLayout->addLayout(errorButtons);
  errorLayout->addStretch(1);

  for (QWidget* content : {mSsoView, mWlcView, mAlreadyPurchasedView, mReceiptView, mErrorView})
    mContentView->addWidget(content);

  connect(mCancelButton, &QPushButton::clicked, this, &WlcWindowController::cancelPressed);
  connect(mErrorViewOkButton, &QPushButton::clicked, this, &WlcWindowController::okButtonPressed);
  connect(mContactUsButton, &QPushButton::clicked, this, &WlcWindowController::contactUsPressed);
  connect(mAlreadyPurchasedBuyAgainButton, &QPushButton::clicked, this, &WlcWindowController::buyPurchasedProductAgain);
  connect(mReceiptPrimaryButton, &QPushButton::clicked, this, &WlcWindowController::primaryButtonPressed);
  connect(mReceiptInstallLaterButton, &QPushButton::clicked, this, &WlcWindowController::installLaterPressed);
  connect(mReceiptViewReceiptButton, &QPushButton::clicked, this, &WlcWindowController::viewReceiptPressed);
  connect(mReceiptGoToAccountButton, &QPushButton::clicked, this, &WlcWindowController::goToYourAccountPressed);
}

void WlcWindowController::setUpTexts() {
  showBanner(mPurchaseBannerView);
  QString label;
  if (mAccount || mInputs.installType == kWlcInstallSdCardMap) label = mInputs.product.name();
  else label = format("WlcPurchasedForYour", {mInputs.product.name(), mDevice ? mDevice->model() : QString()});
  setWindowTitle(mInputs.product.name());
  mPurchasing->setText(text("Purchasing"));
  mPurchasingValue->setText(label);
  mCancelButton->setText(text("Cancel"));
  mCompleteBannerText->setText(text("WlcOrderCompleteBanner"));
  mErrorBannerText->setText(text("ErrorCommunicatingWithServer"));
  mErrorHeader->setText(text("WlcCouldNotComplete"));
  mErrorBodyOne->setText(text("WlcTryAgain"));
  mErrorBodyTwo->setText(text("Wlc500Error"));
  mErrorViewOkButton->setText(text("OkButton"));
  mContactUsButton->setText(text("ContactUs"));
  mContactUsButton->hide();
  mAlreadyPurchasedHeader->setText(text(isMap() ? "MapUpdateAlreadyPurchasedTitle" : "AlreadyPurchased"));
  mAlreadyPurchasedBuyAgainButton->setText(text("NoBuyAgain"));
  if (mInputs.installType == kWlcInstallContent) mAlreadyPurchasedBuyAgainButton->hide();

  QList<StepDescriptor*> steps{new StepDescriptor(text("WizardSignIn"), QStringLiteral("Wlc_Sign_In"), {}, this),
                               new StepDescriptor(text("WizardCheckOut"), QStringLiteral("Wlc_Check_Out"), {}, this),
                               new StepDescriptor(text("WizardReceipt"), QStringLiteral("Wlc_Receipt"), {}, this)};
  mStepsVC = new StepIndicatorViewController(steps, mBubbleView);
  mStepsVC->setWidth(mBubbleView->width());
  mBubbleView->layout()->addWidget(mStepsVC);
  mStepsVC->begin();
  if (autoOemDevice()) mReceiptOrderHistoryView->hide();
}

void WlcWindowController::startSignInOrCheck() {
  const std::optional<ServicesOAuthInfo> token =
      mAccount ? OAuthUtil::sharedInstance().retrieveServicesInfoForKey(mAccount->customerGuid(), nullptr)
               : std::nullopt;
  const bool idleExpired = token && token->accountIdleTimeExpired();
  if (!mCustomerInfo.customerGuid.isEmpty() && !idleExpired) return checkProductStatus();
  const bool hasEmail = mAccount && !mAccount->email().isEmpty();
  showSignInStep(hasEmail ? kSsoStateSignIn : kSsoStateCreateAccountShown,
                 mAccount ? std::optional<QString>(mAccount->email()) : std::nullopt);
}

void WlcWindowController::showSignInStep(quint64 state, const std::optional<QString>& email) {
  auto config = std::make_shared<SSOConfig>(state);
  config->setOptInChecked(!autoOemDevice());
  config->setEmail(email);
  mTicketExchanger->setIsCancelled(false);
  mSsoViewController->loadSsoWidget(mTicketExchanger.get(), config);
  showContent(mSsoView);
}

void WlcWindowController::completedWithStatus(int status, const std::optional<Error>& error) {
  switch (status) {
    case kSsoCompletionSuccess: break;
    case kSsoCompletionCancelled: mShouldSkipExitConfirm = true; return closeModal();
    case kSsoCompletionKeychainFailed: return mSsoViewController->displayKeychainErrorAlert(unitID(), error);
    case kSsoCompletionFailedWithRetry: return mSsoViewController->displayRetryAlert(unitID(), error);
    default:
      DLOG_INFO("WlcWindowController: sso completed with unknown status");
      mShouldSkipExitConfirm = true;
      return closeModal();
  }
  DLOG_INFO("WlcWindowController: sso completed successfully");
  if (!mTicketExchanger->result()) {
    mShouldSkipExitConfirm = true;
    return closeModal();
  }
  const ITServicesData data = *mTicketExchanger->result();
  mCustomerInfo.customerGuid =
      data.oauthInfo().customerId().isEmpty() ? data.customerId() : data.oauthInfo().customerId();
  mCustomerInfo.email = data.email();
  QPointer<WlcWindowController> self(this);
  auto checkPartner = [self, data] {
    if (!self) return;
    WlcHelper::handlePartnerAccountWithCustomerId(
        data.customerId(), data.oauthInfo().accessToken(), [self, data](bool proceed, const std::optional<Error>&) {
          if (!self) return;
          if (!proceed) {
            self->mShouldSkipExitConfirm = true;
            return self->closeModal();
          }
          OAuthUtil::sharedInstance().storeItInfo(data, self->unitKey(), nullptr);
          self->checkProductStatus();
        });
  };
  if (!mDevice) return checkPartner();
  store_sign_in::registerDevice(*mDevice, data.email(), "WlcWC", checkPartner);
}

void WlcWindowController::checkProductStatus() {
  if (mInputs.skipPurchasedCheck) return loadWlcWebview();
  setWlcLoading(true);
  QPointer<WlcWindowController> self(this);
  performTypedRequest(std::make_shared<GetConflictingProductsDelegate>(mCustomerInfo, mInputs.product.partNumber()),
                      [self](const std::optional<QList<StoreProduct>>& products, const std::optional<Error>&) {
                        if (!self) return;
                        self->setWlcLoading(false);
                        if (!products || products->isEmpty()) return self->loadWlcWebview();
                        self->mConflictingProduct = products->first();
                        self->mAlreadyPurchasedBody->setText(format(
                            "MapUpdateAlreadyPurchasedBody",
                            {self->mConflictingProduct->name(), self->mDevice ? self->mDevice->model() : QString()}));
                        self->showContent(self->mAlreadyPurchasedView);
                      });
}

void WlcWindowController::buyPurchasedProductAgain() { loadWlcWebview(); }

void WlcWindowController::loadWlcWebview() {
  mStepsVC->advanceToStepWithKey(QStringLiteral("Wlc_Check_Out"));
  showContent(mWlcView);
  createAndLoadWlcUrlWithPartNumbers({mInputs.product.partNumber()});
}

void WlcWindowController::createAndLoadWlcUrlWithPartNumbers(const QStringList& partNumbers) {
  const QUrl page = wlc_checkout::pageUrl(wlc_checkout::configFor(
      partNumbers, mInputs.country.locale, mInputs.product.storeCode(),
      mInputs.discountCode.isEmpty() ? std::nullopt : std::optional<QString>(mInputs.discountCode)));
  auto& keychain = OAuthUtil::sharedInstance();
  const std::optional<ServicesOAuthInfo> token =
      mAccount ? keychain.retrieveServicesInfoForKey(mAccount->customerGuid(), nullptr) : std::nullopt;
  const std::optional<ITServicesData> session =
      mDevice ? keychain.retrieveItInfoForKey(unitKey(), nullptr) : std::nullopt;
  std::shared_ptr<GetAuthenticatedSSOURLDelegate> request;
  bool storeSessionPath = false;
  if (mAccount && !mAccount->customerGuid().isEmpty() && !(token && token->accountIdleTimeExpired()) &&
      !mSkipSSOFlowFailed) {
    request = std::make_shared<GetAuthenticatedSSOURLDelegate>(
        page.toString(QUrl::FullyEncoded), token ? token->accessToken() : QString(), mAccount->customerGuid());
  } else if (mDevice && session && !mSkipSSOFlowFailed) {
    storeSessionPath = true;
    request = std::make_shared<GetAuthenticatedSSOURLDelegate>(
        page.toString(QUrl::FullyEncoded), session->oauthInfo().accessToken(), session->customerId());
  }
  if (!request) return loadAddress(page);
  QPointer<WlcWindowController> self(this);
  const std::shared_ptr<bool> alive = mAlive;
  performTypedRequest(
      request,
      [self, alive, page, storeSessionPath](const std::optional<QUrl>& signedIn, const std::optional<Error>& error) {
        // Answered on the background queue: everything else happens on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, alive, signedIn, error, storeSessionPath] {
              // An order already placed (or the window closing) keeps the window where it is.
              if (!*alive || !self || !self->mOrderID.isEmpty() || self->mClosing) return;
              if (signedIn && signedIn->isValid()) return self->loadAddress(*signedIn);
              DLOG_WARN("GetAuthenticatedSSOURLDelegate Failed (Code: {})", error ? error->code() : 0);
              self->mSkipSSOFlowFailed = true;
              if (storeSessionPath) {
                self->showSignInStep(kSsoStateCreateAccountShown, std::nullopt);
              } else {
                const bool hasEmail = self->mAccount && !self->mAccount->email().isEmpty();
                self->showSignInStep(hasEmail ? kSsoStateSignIn : kSsoStateCreateAccountShown,
                                     self->mAccount ? std::optional<QString>(self->mAccount->email()) : std::nullopt);
              }
              self->mStepsVC->advanceToStepWithKey(QStringLiteral("Wlc_Sign_In"));
            },
            Qt::QueuedConnection);
        (void)page;
      },
      true);
}

void WlcWindowController::loadAddress(const QUrl& address) {
  if (!isSecureWebAddress(address)) {
    DLOG_WARN("WlcWindowController: a checkout page of a {} address was not loaded", address.scheme());
    return display500Error();
  }
  setBridgeInstalled(mOrderID.isEmpty() && wlc_checkout::isCheckoutOrigin(address));
  mPage->load(dodozeWebRequest(address));
}

bool WlcWindowController::acceptNavigation(const QUrl& url, bool isMainFrame) {
  if (!isSecureWebAddress(url)) {
    DLOG_WARN("WlcWindowController: a navigation to a {} address was refused", url.scheme());
    return false;
  }
  // The bridge follows the top frame: there only on the checkout page's own host.
  if (isMainFrame) setBridgeInstalled(mOrderID.isEmpty() && wlc_checkout::isCheckoutOrigin(url));
  return true;
}

void WlcWindowController::setBridgeInstalled(bool installed) {
  if (installed == mBridgeInstalled) return;
  mBridgeInstalled = installed;
  mPage->setWebChannel(installed ? static_cast<QWebChannel*>(mChannel) : nullptr);
}

bool WlcWindowController::bridgeInstalled() const { return mBridgeInstalled; }

bool WlcWindowController::bridgeAllowed() const {
  return mBridgeInstalled && mOrderID.isEmpty() && wlc_checkout::isCheckoutOrigin(mPage->url());
}

void WlcWindowController::loadStarted() {
  DLOG_INFO("WLC Start Loading: {}", logged(mPage->requestedUrl()));
  if (!mOrderID.isEmpty()) return;
  setWlcLoading(true);
  mHasReceivedJavaScriptEvent = false;
}

void WlcWindowController::loadFinished(int httpStatus, bool ok, bool cancelled) {
  if (ok) DLOG_INFO("WLC Done Loading: {}", logged(mPage->url()));
  else
    DLOG_INFO("WLC Failed Loading: URL: {}, Error Description: {}", logged(mPage->requestedUrl()),
              cancelled ? QStringLiteral("cancelled") : QStringLiteral("status %1").arg(httpStatus));
  if (!mOrderID.isEmpty()) {
    setWlcLoading(false);
    return;
  }
  if (cancelled) return;
  setWlcLoading(mHasReceivedJavaScriptEvent);
  // A page the store could not serve, or no page at all: the error view. Other statuses show
  // the store's own page.
  if (httpStatus == 500 || (!ok && httpStatus == 0)) display500Error();
}

void WlcWindowController::successEvent(const QVariant& orderIds) {
  DLOG_INFO("WlcWindowController: success JavaScript event");
  setWlcLoading(true);
  mHasReceivedJavaScriptEvent = true;
  // The widget sends the order ids as an array; anything else carries none.
  const bool isArray = orderIds.typeId() == QMetaType::QVariantList || orderIds.typeId() == QMetaType::QJsonArray;
  const QVariantList ids =
      orderIds.typeId() == QMetaType::QJsonArray ? orderIds.toJsonArray().toVariantList() : orderIds.toList();
  const QString orderId = ids.isEmpty() ? QString() : ids.first().toString();
  if (!isArray || orderId.isEmpty()) {
    DLOG_WARN("WlcWindowController: success JavaScript event without an order id");
    setWlcLoading(false);
    return;
  }
  if (!wlc_checkout::isValidOrderId(orderId)) {
    DLOG_WARN("WlcWindowController: success JavaScript event with an order id of {} characters ignored",
              orderId.size());
    setWlcLoading(false);
    return;
  }
  mOrderID = orderId;
  // From now on the page is no longer listened to.
  setBridgeInstalled(false);
  updateWebLinksWithOrder(mOrderID);
  mOrderStatusRetryCount = 0;
  if (mAccount) getSellableChartRegion();
  else getOrderStatus();
}

void WlcWindowController::errorEvent(const QVariant& errorCode) {
  DLOG_INFO("WlcWindowController: error JavaScript event, partNumber: {}, code: {}", mInputs.product.partNumber(),
            errorCode.toString());
  mHasReceivedJavaScriptEvent = true;
  setWlcLoading(false);
  // The store refused the order: the user hears why, and the checkout stays open to pay again
  // (another card, another way). The alert runs once the page's call has returned.
  const bool declined = errorCode.toString() == QLatin1String("PAYMENT_DECLINED");
  QPointer<WlcWindowController> self(this);
  QTimer::singleShot(0, this, [self, declined] {
    if (!self) return;
    const AlertSpec alert{QStringLiteral("WlcOrderNotPlacedTitle"),
                          declined ? QStringLiteral("WlcPaymentDeclinedBody") : QStringLiteral("WlcOrderErrorBody"),
                          {QStringLiteral("OkButton")}};
    DialogRunner::shared().ask(alert, self);
  });
}

void WlcWindowController::canceledEvent() {
  DLOG_INFO("WlcWindowController: cancel JavaScript event");
  mHasReceivedJavaScriptEvent = true;
  mShouldSkipExitConfirm = true;
  closeModal();
}

void WlcWindowController::invalidEvent() {
  DLOG_INFO("WlcWindowController: invalid JavaScript event, partNumber {}", mInputs.product.partNumber());
  mHasReceivedJavaScriptEvent = true;
  displayInvalidAlert();
}

// ---- errors, cancelling and closing

void WlcWindowController::showErrorPanels() {
  showBanner(mErrorBannerView);
  showContent(mErrorView);
  mBubbleView->setFixedHeight(0);
  mExitingFromErrorView = true;
}

void WlcWindowController::display500Error() {
  DLOG_INFO("WlcWindowController: 500 error displayed");
  setWlcLoading(false);
  showErrorPanels();
}

void WlcWindowController::displayOrderCanceled() {
  setWlcLoading(false);
  mErrorBannerText->setText(text("OrderCouldNotBeProcessed"));
  mErrorHeader->setText(text("OrderWasCanceled"));
  mErrorBodyOne->setText(text("WillNotBeChargedForProduct"));
  mErrorBodyTwo->setText(format("OrderNumberFormat", {mOrderID}));
  mContactUsButton->show();
  showErrorPanels();
  mShouldPopToDashboard = true;
}

void WlcWindowController::displayInvalidAlert() {
  mShouldSkipExitConfirm = true;
  closeModal();
  DLOG_INFO("WlcWindowController: invalid alert displayed");
  // The link to product support is the alert's extra button. The window has closed: the alert
  // stands over the window it was opened from.
  AlertSpec alert{
      QStringLiteral("SorryEncounteredError"), QStringLiteral("UnableToContinueOrder"), {QStringLiteral("OkButton")}};
  alert.extraButtonText = text("ContactUs");
  DialogRunner::shared().ask(alert, parentWidget(), [](int answer) {
    if (answer == 1) web_links::openWebLink(web_links::urlFromSetting(client_settings::kProductSupportPageURLKey));
  });
}

void WlcWindowController::okButtonPressed() {
  mExitingFromErrorView = true;
  closeModal();
}

void WlcWindowController::contactUsPressed() {
  web_links::openWebLink(web_links::urlFromSetting(client_settings::kProductSupportPageURLKey));
}

void WlcWindowController::displayShouldExitAlert(std::function<void()> leave) {
  if (mShouldSkipExitConfirm) return leave();
  if (mExitQuestion.isOpen()) return;
  DLOG_INFO("WlcWindowController: exit alert displayed");
  mExitQuestion = DialogRunner::shared().ask(
      AlertSpec{QStringLiteral("WlcExitTitle"),
                QStringLiteral("WlcExitBody"),
                {QStringLiteral("WlcContinuePurchaseButton"), QStringLiteral("WlcExitButton")}},
      this, [leave = std::move(leave)](int answer) {
        if (answer == 1) leave();
      });
}

void WlcWindowController::cancelPressed() {
  DLOG_INFO("WlcWindowController: cancel button pressed");
  displayShouldExitAlert([this] {
    mShouldSkipExitConfirm = true;
    mTicketExchanger->setIsCancelled(true);
    closeModal();
  });
}

void WlcWindowController::closeEvent(QCloseEvent* event) {
  event->ignore();
  const auto leave = [this] {
    mShouldSkipExitConfirm = true;
    closeModal();
  };
  if (mClosing || mExitingFromErrorView || mIsOnReceiptView) return leave();
  displayShouldExitAlert(leave);
}

void WlcWindowController::reject() {
  const auto leave = [this] {
    mShouldSkipExitConfirm = true;
    closeModal();
  };
  if (mExitingFromErrorView || mIsOnReceiptView) return leave();
  displayShouldExitAlert(leave);
}

void WlcWindowController::closeModal() {
  if (mClosing) return;
  mClosing = true;
  finishClosing();
}

void WlcWindowController::finishClosing() {
  mPage->triggerAction(QWebEnginePage::Stop);
  setBridgeInstalled(false);
  mListening.stop();
  mCheckingForUpdates = false;
  int response = 1;
  bool popAfter = false;
  if (mInputs.installType == kWlcInstallSdCardMap) {
    response = !mIsOnReceiptView && mOrderStatusCode == kWlcOrderStatusUnknown ? 0 : 1;
    popAfter = response == 1;
    mNextPage = nullptr;
  } else if (!mNextPage) {
    popAfter = mIsOnReceiptView || mShouldPopToDashboard;
  }
  endDialog(this, response);
  // The page that comes next is pushed once the modal session has ended.
  NavigationController* nav = mNavController;
  if (!nav) return;
  auto next = mNextPage;
  PageContext context{nav, mNotificationCenter};
  QTimer::singleShot(0, QCoreApplication::instance(), [nav, next, popAfter, context] {
    if (next) {
      if (QWidget* page = next(context)) nav->pushViewController(page, true);
      return;
    }
    if (popAfter) nav->popToHome(true);
  });
}

void WlcWindowController::popToDashboard(bool animated) {
  if (mNavController) mNavController->popToHome(animated);
}

void WlcWindowController::setWlcLoading(bool loading) {
  // The spinner covers the page while it loads or the order is followed.
  mIsWlcLoading = loading;
  mWlcStack->setCurrentWidget(loading ? mWlcSpinnerView : static_cast<QWidget*>(mWlcWebView));
}

QUrl WlcWindowController::pageUrl() const { return mPage->url(); }

void WlcWindowController::showContent(QWidget* content) { mContentView->setCurrentWidget(content); }

void WlcWindowController::showBanner(QWidget* banner) { mBannerView->setCurrentWidget(banner); }

QWidget* WlcWindowController::currentContent() const { return mContentView->currentWidget(); }

QWidget* WlcWindowController::currentBanner() const { return mBannerView->currentWidget(); }

// ---- the page factory

void registerWlcWindow() {
  PageFactory::registerWindow<doors::CheckoutWindow>(
      [](QWidget* parent, const doors::CheckoutWindow::Args& args) -> QDialog* {
        const std::optional<WlcCountry>& country = args.country;
        if (!args.product || !country) return PageFactory::standInWindow<doors::CheckoutWindow>(parent, args);
        WlcWindowController::Inputs inputs;
        inputs.product = *args.product;
        inputs.country = *country;
        inputs.discountCode = args.discountCode;
        inputs.customerInfo = CustomerAccountInfo{args.customerGuid, args.localeCode, args.email};
        inputs.skipPurchasedCheck = args.skipPurchasedCheck;
        inputs.installType = args.installType.value_or(int(kWlcInstallMap));
        const PageContext context = args.pageContext;
        ActiveItem& active = ActiveItem::sharedInstance();
        return new WlcWindowController(std::move(inputs), context.navigationController, context.notificationCenter,
                                       ServiceClient::shared(), active.device(), active.account(), parent);
      });
}

#include "WlcWindowController.moc"
