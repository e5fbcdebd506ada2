#include "client/UI/AddDevice/PairDeviceViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/AddDevice/AddDeviceFlow.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/InstallPageInputs.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Buttons.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString escaped(const QString& value) { return value.toHtmlEscaped(); }
QString bold(const QString& value) { return QStringLiteral("<b>%1</b>").arg(escaped(value)); }

// The service reports a failed authentication with an empty summary.
bool hasDevice(const ClientDeviceInfo& device) { return device.unitID() != 0; }

QLabel* field(QWidget* parent, const char* name, const QString& value = {}, bool rich = false) {
  auto* label = new QLabel(value, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(rich ? Qt::RichText : Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

QLabel* title(QWidget* parent, const char* name, const QString& value) {
  QLabel* label = field(parent, name, value);
  QFont big = label->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  label->setFont(big);
  return label;
}

QProgressBar* spinner(QWidget* parent, const char* name) {
  auto* bar = busySpinner(parent);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setFixedWidth(220);
  return bar;
}

// A view of the page: its widgets centred in a column.
QWidget* column(QWidget* parent, const char* name, const QList<QWidget*>& widgets) {
  auto* view = new QWidget(parent);
  view->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(view);
  layout->addStretch(1);
  for (QWidget* w : widgets) {
    w->setParent(view);
    const bool centred = qobject_cast<QProgressBar*>(w) || qobject_cast<QAbstractButton*>(w);
    layout->addWidget(w, 0, centred ? Qt::AlignHCenter : Qt::Alignment());
  }
  layout->addStretch(2);
  return view;
}

QWidget* buttonRow(const QList<QPushButton*>& buttons) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->addStretch(1);
  for (QPushButton* b : buttons) layout->addWidget(b);
  layout->addStretch(1);
  return row;
}

LinkButton* troubleshootingLink(QWidget* parent) {
  auto* link = LinkButton::linkButtonWithTitle(
      text("EnablePairingLink"),
      [] { web_links::openWebLink(web_links::urlFromSetting(client_settings::kAntTroubleshootingPageURLKey)); },
      parent);
  link->setObjectName(QStringLiteral("enablePairingLink"));
  return link;
}

// What differs between the two owners' views.
struct PairingViewSetup {
  QList<QWidget*> enableTexts;   // the enable view's title and bodies
  QWidget* waitExtra = nullptr;  // below the wait view's spinner
  QString timeoutBody;           // rich text
};

// Continue, Try Again and Cancel call the owner's continueButtonPressed(), retry() and cancel().
// Builds the shared views in a stack, with Cancel below it, in the owner's layout.
template <class Owner>
PairingViews buildPairingViews(Owner* owner, const PairingViewSetup& setup) {
  PairingViews v;
  auto* layout = new QVBoxLayout(owner);
  v.stack = new QStackedWidget(owner);
  v.stack->setObjectName(QStringLiteral("containerView"));
  layout->addWidget(v.stack, 1);
  QPushButton* next = namedButton<PrimaryButton>(text("Continue"), "continueButton", nullptr);
  QObject::connect(next, &QPushButton::clicked, owner, [owner] { owner->continueButtonPressed(); });
  v.enable =
      column(v.stack, "enableView", setup.enableTexts + QList<QWidget*>{troubleshootingLink(owner), buttonRow({next})});
  v.waitProgress = spinner(owner, "waitProgress");
  QList<QWidget*> wait{title(owner, "waitToPair", text("WaitToPair")), v.waitProgress};
  if (setup.waitExtra) wait << setup.waitExtra;
  v.wait = column(v.stack, "waitView", wait);
  v.confirmProgress = spinner(owner, "confirmProgress");
  v.confirmBody = field(owner, "confirmBody", pairing_texts::confirmBody(), true);
  v.confirm = column(v.stack, "confirmView",
                     {title(owner, "confirmPairingTitle", text("ConfirmPairingTitle")), v.confirmBody,
                      field(owner, "waitToConfirm", text("WaitToConfirm")), v.confirmProgress});
  QPushButton* again = namedButton<PrimaryButton>(text("TryAgain"), "tryAgainButton", nullptr);
  QObject::connect(again, &QPushButton::clicked, owner, [owner] { owner->retry(); });
  v.timeoutBody = field(owner, "timeoutBody", setup.timeoutBody, true);
  v.timeout = column(v.stack, "timeoutView",
                     {title(owner, "timeoutTitle", text("TimeoutTitle")), v.timeoutBody, buttonRow({again})});
  for (QWidget* view : {v.enable, v.wait, v.confirm, v.timeout}) v.stack->addWidget(view);
  QPushButton* cancelButton = namedButton(text("Cancel"), "cancelButton", nullptr);
  QObject::connect(cancelButton, &QPushButton::clicked, owner, [owner] { owner->cancel(); });
  addButtonRow(layout, {}, {cancelButton});
  return v;
}

}  // namespace

namespace pairing_texts {

QString confirmBody() {
  return QStringLiteral("%1 %2 %3")
      .arg(escaped(text("ConfirmPairingBody1")), bold(text("Yes")), escaped(text("ConfirmPairingBody2")));
}

QString timeoutBody(bool wifiScale) {
  if (wifiScale) return escaped(text("TimeoutBodyGeneric"));
  return QStringLiteral("%1 %2 %3")
      .arg(escaped(text("TimeoutBody1")), bold(text("Yes")), escaped(text("TimeoutBody2")));
}

QString activityTrackerTimeoutBody(const QString& model) {
  return QStringLiteral("%1<br><br>%2%3%4")
      .arg(escaped(text("TimeoutBody1Trunnel")), escaped(fillPlaceholders(text("TimeoutBody2Trunnel"), {model})),
           bold(QStringLiteral(" %1 ").arg(text("TimeoutPairWord"))),
           escaped(fillPlaceholders(text("TimeoutBody3Trunnel"), {model})));
}

}  // namespace pairing_texts

// ---- The pairing page

PairDeviceViewController::PairDeviceViewController(ClientDeviceInfo device, ServiceClient& ipcClient,
                                                   NavigationController& navController, BannerBar& notificationCenter,
                                                   WebInstallAgent* webInstallAgent, QWidget* parent)
    : QWidget(parent),
      mDeviceInfo(std::move(device)),
      mIpcClient(ipcClient),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mWebInstallAgent(webInstallAgent),
      mListening(ipcClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("PairDeviceViewController"));
  mRetryTimer = new QTimer(this);
  mRetryTimer->setSingleShot(true);
  connect(mRetryTimer, &QTimer::timeout, this, [this] {
    if (mListening.isListening() && mIsAntStickConnected) sendAuthentication();
  });
  buildViews();
  mListening.start();
  mIsAntStickConnected = add_device::antHostStatus(mIpcClient) == add_device::kAntStickReady;
  if (mDeviceInfo.pairingStatus() == 0) show(View::Enable);
  else startPairing();
}

PairDeviceViewController::~PairDeviceViewController() { stopListening(); }

Capabilities PairDeviceViewController::capabilities() const {
  return mDeviceInfo.capabilities().value_or(Capabilities());
}

void PairDeviceViewController::buildViews() {
  const Capabilities caps = capabilities();
  const QString model = mDeviceInfo.model();

  // Waiting, with the help panel of activity trackers.
  mHelpPanel = new QWidget(this);
  mHelpPanel->setObjectName(QStringLiteral("antActivityTrackerHelpPanel"));
  auto* help = new QVBoxLayout(mHelpPanel);
  mHelpTitle = field(mHelpPanel, "antActivityTrackerHelpTitle", fillPlaceholders(text("CheckYourDevice"), {model}));
  setBoldFont(mHelpTitle);
  mHelpImage = new AnimatedImageView(mHelpPanel);
  mHelpImage->setObjectName(QStringLiteral("antActivityTrackerHelpImage"));
  mHelpImage->setStill(add_device_images::image(QStringLiteral("Ostrel_Add_Help_trunnelfit_PAIR")));
  QString body;
  if (caps.isTrunnelfit() && model.toLower() == QLatin1String("trunnelfit 4")) {
    body = fillPlaceholders(text("SyncDescriptionTrunnelFit4"), {model});
    mHelpImage->setStill(add_device_images::image(QStringLiteral("Ostrel_Add_Help_trunnelfit4")));
  } else if (caps.isTrunnelfit()) {
    body = fillPlaceholders(text("TrunnelfitPairingHelp"), {model});
  } else {
    body = fillPlaceholders(text("TrunnelmovePairingHelp"), {model, model});
    mHelpImage->setAnimationName(QStringLiteral("Ostrel_Add_Help_trunnelmove_Pair_OrangeCircle"));
  }
  mHelpBody = field(mHelpPanel, "antActivityTrackerHelpBody", body);
  help->addWidget(mHelpTitle);
  help->addWidget(mHelpImage);
  help->addWidget(mHelpBody);
  mHelpPanel->hide();
  connect(this, &PairDeviceViewController::showAntActivityTrackerHelpChanged, mHelpPanel, &QWidget::setVisible);

  PairingViewSetup setup;
  setup.enableTexts = {title(this, "enablePairingTitle", text("EnablePairingTitle")),
                       field(this, "enablePairingBody1", text("EnablePairingBody1")),
                       field(this, "enablePairingBody2", text("EnablePairingBody2"))};
  setup.waitExtra = mHelpPanel;
  setup.timeoutBody = pairing_texts::timeoutBody(caps.isWifiScale());
  mPairing = buildPairingViews(this, setup);

  // Plug in the stick.
  mPlugInAntProgress = spinner(this, "plugInAntProgress");
  mPlugAntView = column(mPairing.stack, "plugAntView",
                        {title(this, "plugAntTitle", text("PlugInDeviceAnt")),
                         field(this, "plugAntBody1", text("PairingRequiresAntStick")),
                         field(this, "plugAntBody2", text("SearchingForAnt")), mPlugInAntProgress});
  mPairing.stack->addWidget(mPlugAntView);
}

void PairDeviceViewController::show(View view) {
  mShownView = view;
  QWidget* widget = nullptr;
  switch (view) {
    case View::PlugAnt: widget = mPlugAntView; break;
    case View::Enable: widget = mPairing.enable; break;
    case View::Wait: widget = mPairing.wait; break;
    case View::Confirm: widget = mPairing.confirm; break;
    case View::Timeout: widget = mPairing.timeout; break;
  }
  mPairing.stack->setCurrentWidget(widget);
}

void PairDeviceViewController::showPlugAntView() {
  show(View::PlugAnt);
  mPlugInAntProgress->setRange(0, 0);
}

bool PairDeviceViewController::retryPending() const { return mRetryTimer->isActive(); }

void PairDeviceViewController::startPairing() {
  mRetryTimer->stop();
  mRetryDelay = kFirstRetryDelay;
  if (!mIsAntStickConnected) {
    showPlugAntView();
    return;
  }
  mPlugInAntProgress->setRange(0, 1);
  if (mDeviceInfo.pairingStatus() == 2) {
    show(View::Wait);
    mPairing.waitProgress->setRange(0, 0);
    if (capabilities().isAntActivityTracker()) {
      QPointer<PairDeviceViewController> self(this);
      QTimer::singleShot(UIConstants::scaledMilliseconds(kActivityTrackerHelpDelay), this, [self] {
        if (!self || self->mShowAntActivityTrackerHelp) return;
        self->mShowAntActivityTrackerHelp = true;
        emit self->showAntActivityTrackerHelpChanged(true);
      });
    }
  } else {
    show(View::Confirm);
    mPairing.confirmProgress->setRange(0, 0);
  }
  sendAuthentication();
}

void PairDeviceViewController::sendAuthentication() {
  if (IPCServiceProtocol* service = mIpcClient.service()) service->authenticateDevice(mDeviceInfo.unitID());
}

void PairDeviceViewController::deviceAuthenticationComplete(const ClientDeviceInfo& device,
                                                            const std::optional<Error>& error) {
  if (hasDevice(device)) {
    QPointer<PairDeviceViewController> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
          if (self) self->continueAddingDevice();
        },
        Qt::QueuedConnection);
    return;
  }
  if (!mIsAntStickConnected) return;
  DLOG_ERROR("Pairing failed for device {}: {}", mDeviceInfo.unitID(),
             error ? error->localizedDescription() : QString());
  if (capabilities().isAntActivityTracker()) {
    // Asked again after a pause that doubles with each failure, up to its ceiling.
    mRetryTimer->start(UIConstants::scaledMilliseconds(mRetryDelay));
    mRetryDelay = std::min(mRetryDelay * 2, kMaximumRetryDelay);
    return;
  }
  mPairing.waitProgress->setRange(0, 1);
  mPairing.confirmProgress->setRange(0, 1);
  show(View::Timeout);
}

void PairDeviceViewController::antStickConnectionChanged(bool connected) {
  mIsAntStickConnected = connected;
  if (connected) {
    DLOG_INFO("PairDeviceViewController: ANT stick connected");
    startPairing();
  } else {
    DLOG_INFO("PairDeviceViewController: ANT stick disconnected");
    mRetryTimer->stop();
    showPlugAntView();
  }
}

void PairDeviceViewController::stopListening() {
  mRetryTimer->stop();
  mListening.stop();
}

void PairDeviceViewController::continueAddingDevice() {
  stopListening();
  NavigationController* stack = &mNavController;
  add_device::openAddDeviceWizard(mDeviceInfo, mNavController, mNotificationCenter, mIpcClient, mWebInstallAgent, this,
                                  [stack] { stack->popToRootViewControllerAnimated(true); });
}

void PairDeviceViewController::cancel() {
  stopListening();
  add_device::leaveFlow(mNavController, mWebInstallAgent);
}

void PairDeviceViewController::linkButtonPressed() {
  web_links::openWebLink(web_links::urlFromSetting(client_settings::kAntTroubleshootingPageURLKey));
}

// ---- The re-pair sheet

RePairDeviceWindowController::RePairDeviceWindowController(ClientDevice device, ServiceClient& client, QWidget* parent)
    : QDialog(parent),
      mDevice(std::move(device)),
      mIpcClient(client),
      mListening(client, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("RePairDeviceWindowController"));
  setWindowTitle(text("PairingRequiredTitle"));
  resize(520, 360);
  buildViews();
  mListening.start();
  if (mDevice.pairingStatus() == 0) show(View::Enable);
  else startPairing();
}

RePairDeviceWindowController::~RePairDeviceWindowController() = default;

void RePairDeviceWindowController::buildViews() {
  const Capabilities caps = mDevice.capabilities().value_or(Capabilities());
  PairingViewSetup setup;
  setup.enableTexts = {title(this, "pairingRequired", text("PairingRequiredTitle")),
                       field(this, "enablePairingBody", text("PairingRequiredEnablePairing"))};
  setup.timeoutBody = caps.isAntActivityTracker() ? pairing_texts::activityTrackerTimeoutBody(mDevice.model())
                                                  : pairing_texts::timeoutBody(false);
  mPairing = buildPairingViews(this, setup);
}

void RePairDeviceWindowController::show(View view) {
  mShownView = view;
  QWidget* widget = view == View::Enable    ? mPairing.enable
                    : view == View::Wait    ? mPairing.wait
                    : view == View::Confirm ? mPairing.confirm
                                            : mPairing.timeout;
  mPairing.stack->setCurrentWidget(widget);
}

void RePairDeviceWindowController::startPairing() {
  if (mDevice.capabilities().value_or(Capabilities()).isAntActivityTracker()) {
    show(View::Wait);
    mPairing.waitProgress->setRange(0, 0);
  } else {
    show(View::Confirm);
    mPairing.confirmProgress->setRange(0, 0);
  }
  if (IPCServiceProtocol* service = mIpcClient.service()) service->authenticateDevice(mDevice.unitID());
}

void RePairDeviceWindowController::deviceAuthenticationComplete(const ClientDeviceInfo& device,
                                                                const std::optional<Error>& error) {
  // Only a device that came back counts as paired; an answer with neither a device nor an error
  // is no pairing.
  if (hasDevice(device)) return end(1);
  DLOG_ERROR("Pairing failed for device {}: {}", mDevice.unitID(),
             error ? error->localizedDescription() : QStringLiteral("no device came back"));
  show(View::Timeout);
}

void RePairDeviceWindowController::end(int code) {
  mListening.stop();
  endDialog(this, code);
}

void RePairDeviceWindowController::cancel() { end(0); }

void RePairDeviceWindowController::linkButtonPressed() {
  web_links::openWebLink(web_links::urlFromSetting(client_settings::kAntTroubleshootingPageURLKey));
}
