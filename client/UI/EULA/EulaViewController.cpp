#include "client/UI/EULA/EulaViewController.h"

#include "client/UI/Shared/Doors/EulaDoors.h"
#include "client/UI/Shared/EulaWindowController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/TicketCapture.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Util/WebPageSupport.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// The agreement's page: the first load is the agreement; every later navigation of the main
// frame (a link) goes to the browser. Only https addresses, and http ones on this computer.
class AgreementPage final : public QWebEnginePage {
 public:
  using QWebEnginePage::QWebEnginePage;
  bool loadedOnce = false;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override {
    if (!isSecureWebAddress(url)) return false;
    if (!isMainFrame || !loadedOnce) return true;
    web_links::openWebLink(url);
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return new BrowserHandoffPage(profile(), this); }
};

}  // namespace

struct EulaViewController::Web {
  QWebEngineProfile* profile = nullptr;
  QWebEngineView* view = nullptr;
  AgreementPage* page = nullptr;
};

EulaViewController::EulaViewController(const QUrl& url, bool isFirstEula, QWidget* parent)
    : QWidget(parent), mWeb(std::make_unique<Web>()), mUrl(url), mRequestedUrl(url), mIsFirstEula(isFirstEula) {
  setObjectName(QStringLiteral("EulaViewController"));
  // The font of a freshly made text field: the system's standard control font.
  const QFont font = QLineEdit().font();
  mDefaultFontFamily = font.family();
  mDefaultFontSize = qint64(font.pointSizeF() > 0 ? font.pointSizeF() : font.pointSize());

  mLayout = new QVBoxLayout(this);
  mLayout->setContentsMargins(0, isFirstEula ? 0 : 12, 0, 0);
  mLayout->setSpacing(0);
  mProgress = busySpinner(this);
  mProgress->setMaximumHeight(4);
  mLayout->addWidget(mProgress);

  mWeb->profile = new QWebEngineProfile(this);
  mWeb->profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  mWeb->profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  mWeb->view = new QWebEngineView(this);
  escapeLeavesPage(mWeb->view);
  nameWebView(mWeb->view, localizedString(QStringLiteral("LicenseAgreements")));
  mWeb->page = new AgreementPage(mWeb->profile, this);
  useProgramFont(mWeb->page);
  QWebEngineSettings* settings = mWeb->page->settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  mWeb->view->setPage(mWeb->page);
  mLayout->addWidget(mWeb->view, 1);
  watchWebLoad(mWeb->view);
  connect(mWeb->page, &QWebEnginePage::loadFinished, this, &EulaViewController::finished);

  // What stands in the web view's place when the agreement could not be loaded.
  mError = new QWidget(this);
  mError->setObjectName(QStringLiteral("eulaLoadError"));
  auto* errorLayout = new QVBoxLayout(mError);
  errorLayout->setContentsMargins(margin_set::kWindowEven);
  mErrorText = new QLabel(localizedString(QStringLiteral("EulaLoadFailed")), mError);
  mErrorText->setWordWrap(true);
  mErrorText->setAlignment(Qt::AlignCenter);
  mRetry = new QPushButton(localizedString(QStringLiteral("TryAgain")), mError);
  mRetry->setObjectName(QStringLiteral("eulaRetryButton"));
  connect(mRetry, &QPushButton::clicked, this, &EulaViewController::reload);
  auto* retryRow = new QHBoxLayout();
  retryRow->addStretch(1);
  retryRow->addWidget(mRetry);
  retryRow->addStretch(1);
  errorLayout->addStretch(1);
  errorLayout->addWidget(mErrorText);
  errorLayout->addLayout(retryRow);
  errorLayout->addStretch(1);
  mError->hide();
  mLayout->addWidget(mError, 1);

  mDefaultEulaText = localizedString(QStringLiteral("DefaultEULA"));
  load();
}

void EulaViewController::load() {
  mShown = false;
  mUrl = mRequestedUrl;
  // A keyboard user who pressed Try Again stays on the agreement as it loads: the focus would go
  // on to the window's Cancel, which one Return would press.
  const bool retrying = mError->isVisible() && focusIsIn(mError);
  mWeb->view->show();
  if (retrying) mWeb->view->setFocus(Qt::OtherFocusReason);
  mError->hide();
  mProgress->setRange(0, 0);
  mProgress->show();
  if (!isSecureWebAddress(mUrl)) {
    // Never loaded: the same end as a load that failed; trying again cannot help.
    mRetry->hide();
    QMetaObject::invokeMethod(
        this, [this] { finished(false); }, Qt::QueuedConnection);
    return;
  }
  QWebEngineHttpRequest request = dodozeWebRequest(mUrl);
  request.setHeader(QByteArrayLiteral("Accept-Language"), QLocale::system().name().toUtf8());
  mWeb->page->loadedOnce = false;
  mWeb->page->load(request);
}

void EulaViewController::reload() {
  if (mWeb->page) load();
}

void EulaViewController::failed() {
  DLOG_ERROR("Error loading EULA {}: the page did not load", mRequestedUrl.toString(QUrl::RemoveQuery));
  mUrl.clear();
  mShown = false;
  mProgress->setRange(0, 1);
  mProgress->hide();
  const bool held = focusIsIn(mWeb->view);
  mError->show();
  // The focus on the agreement goes to Try Again, not on to Cancel.
  if (held && mRetry->isVisible()) mRetry->setFocus(Qt::OtherFocusReason);
  mWeb->view->hide();
  emit loadFinished(false);
}

EulaViewController::~EulaViewController() {
  windowWillClose();
  delete mWeb->view;
  delete mWeb->page;
}

int EulaViewController::topSpacing() const { return mLayout->contentsMargins().top(); }

bool EulaViewController::isLoading() const { return mProgress->maximum() == 0; }

QWidget* EulaViewController::webView() const { return mWeb->view; }

QString EulaViewController::restyleScript() const {
  const QString css =
      QStringLiteral(
          "body, h1, h2, h3, b, p, pre {font-weight: normal; font-size: %1pt; font-family: '%2', sans-serif }")
          .arg(mDefaultFontSize)
          .arg(mDefaultFontFamily);
  // The CSS goes in as a JSON string, so no character of the family name can end it.
  return QStringLiteral(
             "(function(){var head=document.getElementsByTagName('head')[0];if(!head)return false;"
             "var style=document.createElement('style');style.setAttribute('type','text/css');"
             "style.appendChild(document.createTextNode(%1));head.appendChild(style);return true;})()")
      .arg(QString::fromUtf8(QJsonDocument(QJsonArray{css}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
}

void EulaViewController::evaluate(const QString& script, std::function<void(const QVariant&)> done) {
  mWeb->page->runJavaScript(script, QWebEngineScript::ApplicationWorld, std::move(done));
}

void EulaViewController::finished(bool ok) {
  if (!mWeb->page) return;
  if (!ok) return failed();
  mWeb->page->loadedOnce = true;
  QPointer<EulaViewController> self(this);
  mWeb->page->runJavaScript(restyleScript(), QWebEngineScript::ApplicationWorld, [self](const QVariant&) {
    if (!self || !self->mWeb->page) return;
    // A page without text shows no agreement: the same as a failed load.
    self->mWeb->page->runJavaScript(QStringLiteral("document.body ? document.body.innerText.trim().length : 0"),
                                    QWebEngineScript::ApplicationWorld, [self](const QVariant& length) {
                                      if (!self) return;
                                      if (length.toInt() <= 0) return self->failed();
                                      self->mShown = true;
                                      self->mProgress->setRange(0, 1);
                                      self->mProgress->hide();
                                      emit self->loadFinished(true);
                                    });
  });
}

void EulaViewController::followLoads(QObject* receiver, std::function<void()> ended) {
  connect(this, &EulaViewController::loadFinished, receiver, [ended = std::move(ended)](bool) { ended(); });
}

void EulaViewController::windowWillClose() {
  if (mWeb->page) disconnect(mWeb->page, &QWebEnginePage::loadFinished, this, &EulaViewController::finished);
}
