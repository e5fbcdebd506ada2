#include "client/UI/Shared/SSOViewController.h"

#include "client/UI/Shared/TicketExchanger.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Util/WebPageSupport.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "platform/Log.h"

#include <QLabel>
#include <QNetworkCookie>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <utility>

namespace {

int gDelayedLoadMilliseconds = 5000;

}  // namespace

class SSOViewController::Page final : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, SSOViewController* owner) : QWebEnginePage(profile, owner), mOwner(owner) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    return mOwner->acceptNavigation(url, isMainFrame);
  }
  QWebEnginePage* createWindow(WebWindowType) override { return new BrowserHandoffPage(profile(), this); }

 private:
  SSOViewController* mOwner;
};

// The web parts. The page goes before its profile.
struct SSOViewController::Web {
  QWebEngineProfile* profile = nullptr;
  QWebEngineView* view = nullptr;
  Page* page = nullptr;
  QList<QNetworkCookie> cookies;  // what the page's cookie store holds
};

void SSOViewController::setDelayedLoadMilliseconds(int milliseconds) { gDelayedLoadMilliseconds = milliseconds; }

SSOViewController::SSOViewController(QWidget* parent, QWebEngineProfile* profile)
    : QWidget(parent), mWeb(std::make_unique<Web>()) {
  setObjectName(QStringLiteral("SSOViewController"));
  mStack = new QStackedLayout(this);
  mStack->setContentsMargins(0, 0, 0, 0);

  mBusyView = new QWidget(this);
  auto* busy = new QVBoxLayout(mBusyView);
  busy->addStretch();
  mProgress = busySpinner(mBusyView);  // spinning
  mProgress->setMaximumWidth(160);
  busy->addWidget(mProgress, 0, Qt::AlignHCenter);
  mDelayedLoadLabel = new QLabel(localizedString(QStringLiteral("WaitAMoment")), mBusyView);
  mDelayedLoadLabel->setAlignment(Qt::AlignCenter);
  mDelayedLoadLabel->hide();
  busy->addWidget(mDelayedLoadLabel, 0, Qt::AlignHCenter);
  busy->addStretch();
  mStack->addWidget(mBusyView);

  // No storage name: off the record, cookies in memory only.
  mWeb->profile = profile ? profile : new QWebEngineProfile(this);
  mWeb->profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  mWeb->profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  QWebEngineCookieStore* cookies = mWeb->profile->cookieStore();
  connect(cookies, &QWebEngineCookieStore::cookieAdded, this,
          [this](const QNetworkCookie& cookie) { mWeb->cookies.append(cookie); });
  connect(cookies, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
    mWeb->cookies.removeIf([&](const QNetworkCookie& c) { return c.hasSameIdentifier(cookie); });
  });
  mWeb->view = new QWebEngineView(this);
  watchWebLoad(mWeb->view);
  escapeLeavesPage(mWeb->view);
  nameWebView(mWeb->view, localizedString(QStringLiteral("SignIn")));
  mWeb->page = new Page(mWeb->profile, this);
  useProgramFont(mWeb->page);
  mWeb->page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  mWeb->page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  mWeb->page->setBackgroundColor(Colors::sharedInstance().lightGrey);
  mWeb->view->setPage(mWeb->page);
  mStack->addWidget(mWeb->view);
  connect(mWeb->page, &QWebEnginePage::loadStarted, this, &SSOViewController::loadStarted);
  connect(mWeb->page, &QWebEnginePage::loadFinished, this, &SSOViewController::loadFinished);
  showWebView(false);
}

SSOViewController::~SSOViewController() {
  // The page must go before the profile it renders with.
  delete mWeb->view;
  delete mWeb->page;
}

QWidget* SSOViewController::webView() const { return mWeb->view; }

bool SSOViewController::isWebViewShown() const { return mStack->currentWidget() == mWeb->view; }

void SSOViewController::showWebView(bool shown) { mStack->setCurrentWidget(shown ? mWeb->view : mBusyView); }

void SSOViewController::runJavaScript(const QString& script) { mWeb->page->runJavaScript(script); }

void SSOViewController::loadSsoWidget(TicketExchanger* exchanger, std::shared_ptr<SSOConfig> config) {
  mCapture = TicketCapture(config ? config->ticketQuantity() : 1);
  mExchanger = exchanger;
  mConfig = std::move(config);
  loadLoginUrlInWebView(true);
}

void SSOViewController::loadLoginUrlInWebView(bool reauth) {
  if (!mConfig) return;
  if (mWeb->page->isLoading()) {
    // The page turned away from (the one that handed over a ticket) is still loading. A load
    // started now would be folded into that one: the web engine would report its end as this
    // load's, before this page is there, and report nothing for this page. So that load is
    // stopped, and this one starts once it has ended (loadFinished).
    mIsSsoLoading = true;
    mDeferredLoadReauth = reauth;
    mWeb->page->triggerAction(QWebEnginePage::Stop);
    return;
  }
  const QUrl address(SSOConfig::generateSSOUrl(*mConfig, reauth));
  if (reauth) {
    const QString host = address.host();
    for (const QNetworkCookie& cookie : std::as_const(mWeb->cookies))
      if (cookie.domain().contains(host)) mWeb->profile->cookieStore()->deleteCookie(cookie);
  }
  QWebEngineHttpRequest request = dodozeWebRequest(address, QWebEngineHttpRequest::Post);
  request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
  request.setPostData(SSOConfig::generatePostBody(mConfig->email()).toUtf8());
  mWeb->page->load(request);
  mIsSsoLoading = true;
  scheduleDelayedLabel();
}

void SSOViewController::scheduleDelayedLabel() {
  const int generation = ++mLoadGeneration;
  QPointer<SSOViewController> self(this);
  QTimer::singleShot(gDelayedLoadMilliseconds, this, [self, generation] {
    if (self && self->mIsSsoLoading && generation == self->mLoadGeneration) self->mDelayedLoadLabel->show();
  });
}

void SSOViewController::loadStarted() {
  mIsSsoLoading = true;
  scheduleDelayedLabel();
}

void SSOViewController::loadFinished(bool ok) {
  if (mDeferredLoadReauth) {
    // The end of a page turned away from: the load that waited for it starts now.
    const bool reauth = *std::exchange(mDeferredLoadReauth, std::nullopt);
    QPointer<SSOViewController> self(this);
    QTimer::singleShot(0, this, [self, reauth] {
      if (self) self->loadLoginUrlInWebView(reauth);
    });
    return;
  }
  if (!ok) {
    DLOG_INFO("SSOViewController - a page of the sign-in service did not load");
    mIsSsoLoading = false;
    mDelayedLoadLabel->hide();
    emit pageLoaded(false);
    return;
  }
  if (!mExchanger || !mExchanger->isWaitingOnTicketExchange()) {
    mIsSsoLoading = false;
    mDelayedLoadLabel->hide();
    showWebView(true);
    // Typing goes to the form at once: the page takes the focus and its first field the user
    // can fill (the address, or the password when the address is given) the caret, unless the
    // page put it somewhere itself.
    mWeb->view->setFocus(Qt::OtherFocusReason);
    runJavaScript(QStringLiteral(
        "(function() { var a = document.activeElement;"
        " if (a && a !== document.body && /^(INPUT|TEXTAREA|SELECT)$/.test(a.tagName)) return;"
        " var f = document.querySelector("
        "'input:not([type=hidden]):not([type=checkbox]):not([type=radio]):not([readonly]):not([disabled])');"
        " if (f) f.focus(); })();"));
  }
  emit pageLoaded(true);
}

bool SSOViewController::acceptNavigation(const QUrl& address, bool isMainFrame) {
  if (isMainFrame) {
    switch (mCapture.redirected(address, ServerUtil::ssoURL())) {
      case TicketCapture::Outcome::Ignored: break;
      case TicketCapture::Outcome::NeedsAnother:
        mIsSsoLoading = true;
        // Signed in at the sign-in service now: the reload asks for a further ticket alone.
        QTimer::singleShot(0, this, [this] { loadLoginUrlInWebView(false); });
        return false;
      case TicketCapture::Outcome::Complete:
        mIsSsoLoading = true;
        ticketsComplete();
        return false;
    }
  }
  switch (signInNavigation(address, ServerUtil::dodozeBaseUrl())) {
    case WebNavigation::Load: return true;
    case WebNavigation::OpenInBrowser: web_links::openWebLink(address); return false;
    case WebNavigation::Refuse:
      DLOG_WARN("SSOViewController - a navigation to a {} address was refused", address.scheme());
      return false;
  }
  return false;
}

void SSOViewController::ticketsComplete() {
  if (mExchanger) mExchanger->setIsWaitingOnTicketExchange(true);
  showWebView(false);
  const QString ticket = mCapture.serviceTicket();
  QPointer<SSOViewController> self(this);
  // Not from inside the web engine's navigation callback.
  QTimer::singleShot(0, this, [self, ticket] {
    if (!self || !self->mExchanger) return;
    self->mExchanger->startSsoTicketExchange(ticket);
    emit self->exchangeStarted();
  });
}

void SSOViewController::displayKeychainErrorAlert(quint32 unitId, const std::optional<Error>& error) {
  DLOG_INFO("SSOViewController - the keychain failed for device {}", unitId);
  runRetryAlert(QStringLiteral("ErrorKeychainTitle"), QStringLiteral("ErrorKeychainUnableToSignIn"), error);
}

void SSOViewController::displayRetryAlert(quint32 unitId, const std::optional<Error>& error) {
  DLOG_INFO("SSOViewController - the sign-in failed for device {} (Error Code: {})", unitId,
            error ? static_cast<long>(error->code()) : 0L);
  runRetryAlert(QStringLiteral("ErrorConnectingToServers"), QStringLiteral("ErrorUnableToSignIn"), error);
}

void SSOViewController::runRetryAlert(const QString& titleKey, const QString& bodyKey,
                                      const std::optional<Error>& error) {
  if (!mExchanger || mExchanger->isCancelled()) return;
  DialogRunner::shared().ask(AlertSpec{titleKey, bodyKey, {QStringLiteral("Retry"), QStringLiteral("Cancel")}}, this,
                             [this, error](int answer) {
                               if (!mExchanger) return;
                               if (answer == 0) {
                                 DLOG_INFO("Retrying");
                                 mExchanger->setIsWaitingOnTicketExchange(false);
                                 mCapture.reset();
                                 loadLoginUrlInWebView(true);
                                 return;
                               }
                               DLOG_INFO("Retry cancelled, exiting");
                               if (SSODelegate* delegate = mExchanger->delegate())
                                 delegate->completedWithStatus(kSsoCompletionCancelled, error);
                             });
}

void SSOViewController::cancel() {
  if (!mExchanger) return;
  mExchanger->setIsCancelled(true);
  if (SSODelegate* delegate = mExchanger->delegate())
    delegate->completedWithStatus(kSsoCompletionCancelled, std::nullopt);
}
