#include "client/UI/Store/Zantrio/Settings/AppSettingsWindowController.h"

#include "ZantrioSerialization/ZTSSerialization.h"
#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/StoreDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Store/Zantrio/Settings/SettingsFileProgress.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebPageSupport.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/WebOrigin.h"
#include "core/Zantrio/Query/ZantrioStoreQueries.h"
#include "core/hunting/HuntingRecords.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

constexpr int kSettingsBannerType = 3;

QJsonValue jsonOf(const zts::Value& value) {
  if (value.isString()) return QString::fromStdString(value.asString());
  if (value.isNumber()) {
    const zts::Number& number = value.asNumber();
    if (number.isBoolean()) return number.boolValue();
    if (number.isReal()) return number.doubleValue();
    if (number.isUnsigned()) return double(number.uint64Value());
    return double(number.int64Value());
  }
  if (value.isArray()) {
    QJsonArray array;
    for (const zts::Value& element : value.asArray()) array.append(jsonOf(element));
    return array;
  }
  if (value.isDictionary()) {
    QJsonObject object;
    for (const auto& [key, element] : value.asDictionary()) {
      if (key.isString()) object.insert(QString::fromStdString(key.asString()), jsonOf(element));
    }
    return object;
  }
  return QJsonValue();
}

bool isLoopback(const QString& host) {
  const QHostAddress address(host);
  return host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
}

}  // namespace

// The form's page: it stays on the store's origin and hands windows it asks for to the browser.
class AppSettingsWindowController::Page final : public QWebEnginePage {
 public:
  Page(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
  QUrl base;
  bool loadingOwnHtml = false;
  // The form sent by the page itself (Return in one of its fields): it is saved as Save saves it.
  std::function<void()> formSent;
  // A load of the main frame was refused: the engine ends it as a failed load, which is no
  // failure of the form shown.
  bool refusedLoad = false;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
    // The form itself arrives as a data address made by the window.
    if (url.scheme() == QLatin1String("data") && (loadingOwnHtml || !isMainFrame)) return true;
    // The form's values go to the store through its script, never as a web address the form
    // would send them to.
    if (type == NavigationTypeFormSubmitted) {
      DLOG_INFO("App Settings - the form was sent from the page: saved as Save saves it");
      if (formSent) QTimer::singleShot(0, this, formSent);
      refusedLoad = refusedLoad || isMainFrame;
      return false;
    }
    const bool allowed = isAllowedNavigation(url, base);
    if (!allowed) DLOG_WARN("App Settings - refused navigation to {}", url.toDisplayString());
    if (isMainFrame) refusedLoad = !allowed;
    return allowed;
  }
  QWebEnginePage* createWindow(WebWindowType) override { return new BrowserHandoffPage(profile(), this); }
};

bool AppSettingsWindowController::isAllowedNavigation(const QUrl& url, const QUrl& base) {
  const QString scheme = url.scheme().toLower();
  const bool secure = scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopback(url.host()));
  return secure && isSameOrigin(url, base);
}

AppSettingsWindowController::AppSettingsWindowController(ServiceClient& client, BannerBar* notificationCenter,
                                                         StoreApp app, QString title, QPixmap image,
                                                         std::shared_ptr<const ClientDevice> device, QWidget* parent,
                                                         std::optional<QString> locale)
    : QDialog(parent),
      mIpcClient(client),
      mNotificationCenter(notificationCenter),
      mDevice(std::move(device)),
      mApp(std::move(app)),
      mTitle(std::move(title)),
      mImage(std::move(image)),
      mLocale(locale.value_or(QLocale().name())),
      mListening(client, std::make_shared<PageListener>(this)) {
  setObjectName(QString::fromLatin1(kName));
  // Titled by what it is, the app's settings, as the native settings window is.
  setWindowTitle(fillPlaceholders(QStringLiteral("%@ %@"), {mTitle, text("Settings")}));
  resize(560, 620);
  auto* layout = new QVBoxLayout(this);
  constexpr QMargins kSheet{16, 14, 16, 12};
  layout->setContentsMargins(kSheet);
  auto* header = new QHBoxLayout;
  mAppImageView = new QLabel(this);
  mAppImageView->setFixedSize(40, 40);
  if (!mImage.isNull()) {
    // Scaled for the screen's pixels and drawn at the label's size: at a scale of 2 the picture
    // without its ratio drew at twice the size, its top-left quarter alone in the label.
    const qreal ratio = mAppImageView->devicePixelRatioF();
    QPixmap shown = mImage.scaled(mAppImageView->size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    shown.setDevicePixelRatio(ratio);
    mAppImageView->setPixmap(shown);
  }
  mAppImageView->setAccessibleName(mTitle);
  mSettingsTitleField = new QLabel(mTitle, this);
  mSettingsTitleField->setTextFormat(Qt::PlainText);  // the app's name comes from the store
  setBoldFont(mSettingsTitleField, title_level::kDialog);
  header->addWidget(mAppImageView);
  header->addWidget(mSettingsTitleField, 1);
  layout->addLayout(header);

  auto* body = new QWidget(this);
  auto* stack = new QStackedLayout(body);
  stack->setStackingMode(QStackedLayout::StackAll);
  auto* busy = new QWidget(body);
  auto* busyLayout = new QVBoxLayout(busy);
  busyLayout->addStretch(1);
  mProgressIndicator = busySpinner(busy);
  mProgressIndicator->setMaximumWidth(160);
  mProgressTextField = new QLabel(text("WaitAMoment"), busy);
  mProgressTextField->setAlignment(Qt::AlignCenter);
  busyLayout->addWidget(mProgressIndicator, 0, Qt::AlignHCenter);
  busyLayout->addWidget(mProgressTextField, 0, Qt::AlignHCenter);
  busyLayout->addStretch(1);

  // Off the record: nothing of the form is kept on disk.
  auto* profile = new QWebEngineProfile(this);
  profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
  profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  mPage = new Page(profile, this);
  mPage->base = ServerUtil::zantrioWebsiteUrl();
  useProgramFont(mPage);
  QWebEngineSettings* settings = mPage->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  mPage->setBackgroundColor(Colors::sharedInstance().lightGrey);
  mWebView = new QWebEngineView(body);
  watchWebLoad(mWebView);
  escapeLeavesPage(mWebView);
  mWebView->setPage(mPage);
  nameWebView(mWebView, windowTitle());
  mPage->formSent = [this] { saveButtonPressed(); };
  // Return in a field sends the form, as a browser sends a form of one field: the page's own
  // handlers hear it, and the window saves what it then holds.
  QWebEngineScript returnSends;
  returnSends.setName(QStringLiteral("returnSendsTheForm"));
  returnSends.setWorldId(QWebEngineScript::ApplicationWorld);
  returnSends.setInjectionPoint(QWebEngineScript::DocumentCreation);
  returnSends.setSourceCode(
      QStringLiteral("document.addEventListener('keydown', function (e) {"
                     " var field = e.target;"
                     " if (e.key !== 'Enter' || e.defaultPrevented || e.isComposing || !field || !field.form ||"
                     "     field.tagName === 'TEXTAREA' || field.tagName === 'BUTTON') return;"
                     " e.preventDefault(); field.form.requestSubmit(); }, true);"));
  mPage->scripts().insert(returnSends);
  stack->addWidget(mWebView);
  stack->addWidget(busy);
  layout->addWidget(body, 1);
  connect(mPage, &QWebEnginePage::loadStarted, this, [] { DLOG_INFO("App Settings - startProvisionalLoadForFrame:"); });
  connect(mPage, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    mPage->loadingOwnHtml = false;
    if (mClosed) return;
    // The form stays as it was.
    if (!ok && std::exchange(mPage->refusedLoad, false)) return;
    if (!ok) {
      DLOG_ERROR("App Settings - didFailLoadWithError: {}", mPage->url().toDisplayString());
      closeWindowWithNotificationResult(kLoadError);
      return;
    }
    DLOG_INFO("App Settings - didFinishLoadForFrame:");
    handleLoading(false);
    // The form takes the focus (its first field, as Tab would give it) from the window's buttons.
    if (isVisible()) mWebView->setFocus(Qt::TabFocusReason);
    emit formShown();
  });

  const CancelSaveButtons sheetButtons = addCancelSaveRow(this, layout);
  mCancelButton = sheetButtons.cancel;
  mSaveButton = sheetButtons.save;
  connect(mSaveButton, &QPushButton::clicked, this, [this] { saveButtonPressed(); });
  connect(mCancelButton, &QPushButton::clicked, this, [this] { cancelButtonPressed(); });

  mListening.start();
  handleLoading(true);
  readSettingsFileFromDevice();
}

AppSettingsWindowController::~AppSettingsWindowController() {
  mClosed = true;
  mListening.stop();
  if (mRequest) mRequest->cancel();
  // The page goes before its profile.
  delete mWebView;
  delete mPage;
}

QWidget* AppSettingsWindowController::webView() const { return mWebView; }

void AppSettingsWindowController::runScriptInForm(const QString& script) { mPage->runJavaScript(script); }

void AppSettingsWindowController::handleLoading(bool loading) {
  mLoading = loading;
  mWebView->setVisible(!loading);
  mProgressIndicator->setVisible(loading);
  mProgressTextField->setVisible(loading);
  mSaveButton->setEnabled(!loading && !mSaving);
}

QString AppSettingsWindowController::settingsFilePath() const {
  if (!mDevice) return {};
  return StoreAppHelper::getSettingsFilePathForApp(mApp.fileName(), *mDevice).value_or(QString());
}

void AppSettingsWindowController::readSettingsFileFromDevice() {
  const QString path = settingsFilePath();
  IPCServiceProtocol* service = mIpcClient.service();
  mPrepareToken = service && !path.isEmpty()
                      ? mStarts.start([&] { return service->startReadFile(path, mDevice->unitID()); })
                      : std::nullopt;
  // Nothing to read (no settings location, or the service started nothing): the form without values.
  if (!mPrepareToken) serializeSettings(std::nullopt);
  handleEarlyEnds();
}

void AppSettingsWindowController::handleEarlyEnds() {
  for (const DeviceOpProgress& end : mStarts.takeAll()) updateStateChanged(end, mDevice ? mDevice->unitID() : 0);
}

void AppSettingsWindowController::updateStateChanged(const DeviceOpProgress& progress, quint32) {
  if (mStarts.keep(progress)) return;
  settings_file::followProgress(
      progress, mPrepareToken, mSaveSettingsToken, mIpcClient.service(), mDevice ? mDevice->unitID() : 0, mApp.appId(),
      [this](const std::optional<QByteArray>& file) { serializeSettings(file); },
      [this](bool saved) { closeWindowWithNotificationResult(saved ? kSaved : kSaveError); });
}

void AppSettingsWindowController::serializeSettings(const std::optional<QByteArray>& file) {
  mSettingsData.reset();
  if (!file) {
    DLOG_ERROR("Failed to read settings file for app {}.", mApp.appId());
  } else {
    const auto decoded = zts::ZTSSerialization::zantrioObjectWithZantrioData(
        zts::ZTSSerialization::Input(reinterpret_cast<const std::uint8_t*>(file->constData()), size_t(file->size())));
    if (!decoded) {
      DLOG_ERROR("Failed to deserialize settings file for app {}. {}", mApp.appId(),
                 QString::fromStdString(decoded.error().underlying));
    } else if (decoded.value().isDictionary()) {
      mSettingsData = QJsonDocument(jsonOf(decoded.value()).toObject()).toJson(QJsonDocument::Compact);
    } else if (decoded.value().isArray()) {
      mSettingsData = QJsonDocument(jsonOf(decoded.value()).toArray()).toJson(QJsonDocument::Compact);
    }
  }
  loadSettingsPage();
}

void AppSettingsWindowController::loadSettingsPage() {
  if (!mDevice) return closeWindowWithNotificationResult(kLoadError);
  QPointer<AppSettingsWindowController> self(this);
  mRequest = performTypedRequest(
      std::make_shared<GetPersistedAppSettingsHtmlDelegate>(mSettingsData, mApp.appId(), mApp.version(),
                                                            mDevice->softwarePartNumber(), mLocale),
      [self](const std::optional<QByteArray>& html, const std::optional<Error>& error) {
        if (!self || self->mClosed) return;
        if (error || !html) {
          if (error) DLOG_ERROR("App Settings - didFailProvisionalLoadWithError: {}", error->localizedDescription());
          self->closeWindowWithNotificationResult(kLoadError);
          return;
        }
        self->mPage->loadingOwnHtml = true;
        self->mPage->setHtml(QString::fromUtf8(*html), self->mPage->base);
      });
}

void AppSettingsWindowController::saveButtonPressed() {
  DLOG_INFO("AppSettingsWindowController -- save button pressed");
  if (mLoading || mSaving || mClosed) return;
  mSaving = true;
  mSaveButton->setEnabled(false);  // one save at a time
  QPointer<AppSettingsWindowController> self(this);
  mPage->runJavaScript(QStringLiteral("handleFormSubmit()"), [self](const QVariant& answer) {
    if (self) self->formAnswered(answer);
  });
}

void AppSettingsWindowController::formAnswered(const QVariant& answer) {
  if (mClosed) return;
  const QString json = answer.metaType().id() == QMetaType::QString ? answer.toString() : QString();
  QJsonParseError parse;
  if (json.isEmpty() || json.size() > kMaximumFormAnswer ||
      (QJsonDocument::fromJson(json.toUtf8(), &parse), parse.error != QJsonParseError::NoError)) {
    DLOG_ERROR("Failed to save settings file for app: {} Exception: the form gave no settings", mApp.appId());
    closeWindowWithNotificationResult(kSaveError);
    return;
  }
  getAndWriteSettingsFile(json);
}

void AppSettingsWindowController::getAndWriteSettingsFile(const QString& formAnswer) {
  QPointer<AppSettingsWindowController> self(this);
  mRequest = performTypedRequest(
      std::make_shared<GetSavedAppSettingsDelegate>(formAnswer, mApp.appId(), mApp.version(),
                                                    mDevice->softwarePartNumber(), mLocale),
      [self](const std::optional<QByteArray>& file, const std::optional<Error>& error) {
        // A window closed meanwhile writes nothing.
        if (!self || self->mClosed) return;
        if (error || !file) return self->closeWindowWithNotificationResult(kSaveError);
        if (file->size() > kMaximumSettingsFileSize) {
          DLOG_ERROR("Failed to save settings file for app {}. Data is larger than 8KB.", self->mApp.appId());
          return self->closeWindowWithNotificationResult(kTooMuchData);
        }
        const QString path = self->settingsFilePath();
        IPCServiceProtocol* service = self->mIpcClient.service();
        if (path.isEmpty() || !service) return self->closeWindowWithNotificationResult(kSaveError);
        const WriteHuntingFilesRequest request(self->mDevice->unitID(), DataDestination::withData(*file, 0, path));
        self->mSaveSettingsToken = self->mStarts.start([&] { return service->startWriteHuntingFiles(request); });
        // A write the service did not start has failed.
        if (!self->mSaveSettingsToken) self->closeWindowWithNotificationResult(kSaveError);
        self->handleEarlyEnds();
      });
}

void AppSettingsWindowController::cancelButtonPressed() {
  DLOG_INFO("AppSettingsWindowController -- close button pressed");
  closeWindow();
}

// Escape, in the form too, as Cancel.
void AppSettingsWindowController::reject() { cancelButtonPressed(); }

void AppSettingsWindowController::deviceDisconnected(const ClientDevice& device) {
  // The window closes with any device that leaves; what the user typed is not written, and the
  // page says so (a form closed without a word looks saved).
  if (!mClosed && !mLoading && mNotificationCenter) {
    const QString name = device.name().isEmpty() ? device.model() : device.name();
    const QString message = name.isEmpty() ? fillPlaceholders(text("AppSettingsClosedDeviceLeft"), {mTitle})
                                           : fillPlaceholders(text("AppSettingsClosedNamedDeviceLeft"), {mTitle, name});
    mNotificationCenter->postNotification(PageNotification::notificationForDevice(
        mDevice ? mDevice->unitID() : device.unitID(), message, kSettingsBannerType, kBannerDisplayWarning));
  }
  closeWindow();
}

void AppSettingsWindowController::closeWindow() {
  if (mClosed) return;
  mClosed = true;
  mListening.stop();
  if (mRequest) mRequest->cancel();
  emit closed(mClosedWith);
  endDialog(this, mClosedWith);
}

void AppSettingsWindowController::closeWindowWithNotificationResult(Result result) {
  const quint32 unit = mDevice ? mDevice->unitID() : 0;
  const auto banner = [&](const QString& message, int displayType) {
    if (mNotificationCenter)
      mNotificationCenter->postNotification(
          PageNotification::notificationForDevice(unit, message, kSettingsBannerType, displayType));
  };
  switch (result) {
    case kLoadError:
      // The window closes once the user has read why.
      DialogRunner::shared().ask({QStringLiteral("AppSettingsLoadErrorTitle"),
                                  QStringLiteral("AppSettingsLoadErrorBody"),
                                  {QStringLiteral("OkButton")}},
                                 this, [this, result](int) {
                                   mClosedWith = result;
                                   closeWindow();
                                 });
      return;
    case kTooMuchData:
      banner(fillPlaceholders(text("AppSettingsSaveErrorTooMuchData"), {mTitle}), kBannerDisplayError);
      break;
    case kSaveError:
      DialogRunner::shared().ask({QStringLiteral("AppSettingsSaveErrorTitle"),
                                  QStringLiteral("AppSettingsSaveErrorBody"),
                                  {QStringLiteral("OkButton")}},
                                 this);
      // The form stays as the user left it; Save works again.
      mSaving = false;
      mSaveButton->setEnabled(!mLoading);
      return;
    case kSaved: banner(text("ChangesSaved"), kBannerDisplaySuccess); break;
    case kNoResult: break;
  }
  mClosedWith = result;
  closeWindow();
}
