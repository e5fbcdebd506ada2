#include "client/UI/Dashboard/Updates/BrindleUpdatesPodViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Dashboard/ActionPodViewController.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/Updates/MapOptionsViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ScreenHelper.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/DelayedDispatch.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Format.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr double kCheckingDelay = 0.1;
constexpr double kLastCheckTimerSeconds = 60.0;
constexpr int kBannerTypeCheckError = 3;

QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setWordWrap(true);
  return l;
}

QString lastCheckedFormat(const QString& when) { return fillText(QStringLiteral("LastChecked"), {when}); }

}  // namespace

double estimatedInstallSeconds(quint64 bytes, double downloadRate, double installRate) {
  double seconds = 0;
  if (downloadRate > 0) seconds += double(bytes) / downloadRate;
  if (installRate > 0) seconds += double(bytes) / installRate;
  return seconds;
}

QString installTimeText(double seconds) {
  const qint64 minutes = qMax<qint64>(1, qint64(std::ceil(seconds / 60.0)));
  const qint64 hours = minutes / 60;
  QString text;
  if (hours > 0) text = fillText(QStringLiteral("HoursFormat"), {QString::number(hours)});
  if (minutes % 60 > 0 || hours == 0) {
    if (!text.isEmpty()) text += QLatin1Char(' ');
    text += fillText(QStringLiteral("MinutesFormat"), {QString::number(minutes % 60)});
  }
  return text;
}

BrindleUpdatesPodViewController::BrindleUpdatesPodViewController(DashboardViewController* dashboard,
                                                                 ServiceClient& client,
                                                                 NavigationController& navigationController,
                                                                 BannerBar& notificationCenter, ActiveItem& activeItem)
    : DashboardPodController(QStringLiteral("BrindleUpdatesPodViewController"), dashboard, kPodTypeUpdate, activeItem),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mNavigationController(navigationController),
      mNotificationCenter(notificationCenter) {
  mDelayedDispatch = new DelayedDispatch(this);
  mLastCheckTimer = new QTimer(this);
  mLastCheckTimer->setSingleShot(true);
  connect(mLastCheckTimer, &QTimer::timeout, this, &BrindleUpdatesPodViewController::timerTick);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kWindow);
  auto* header = new QHBoxLayout;
  mPodTitle = label(this, "podTitle", localizedString(QStringLiteral("CheckingForUpdates")));
  setBoldFont(mPodTitle, title_level::kDialog);
  mLastCheckedLabel = label(this, "lastCheckedLabel", lastCheckedFormat(localizedString(QStringLiteral("JustNow"))));
  mLastCheckedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  mLastCheckedLabel->setWordWrap(false);
  header->addWidget(mPodTitle, 1);
  header->addWidget(mLastCheckedLabel);
  layout->addLayout(header);

  mContentView = new QStackedWidget(this);
  mUpdateView = new QWidget;
  mUpdateView->setObjectName(QStringLiteral("updateView"));
  auto* update = new QVBoxLayout(mUpdateView);
  update->setContentsMargins(0, 0, 0, 0);
  mAvailableStackView = new QWidget(mUpdateView);
  auto* available = new QHBoxLayout(mAvailableStackView);
  available->setContentsMargins(0, 0, 0, 0);
  auto* texts = new QVBoxLayout;
  mUpdateMapText = label(mAvailableStackView, "updateMapText");
  mEstimatedInstallTimeText = label(mAvailableStackView, "estimatedInstallTimeText");
  texts->addWidget(mUpdateMapText);
  texts->addWidget(mEstimatedInstallTimeText);
  available->addLayout(texts, 1);
  mInstallButton = new QPushButton(localizedString(QStringLiteral("Install")), mAvailableStackView);
  mInstallButton->setObjectName(QStringLiteral("installButton"));
  connect(mInstallButton, &QPushButton::clicked, this, &BrindleUpdatesPodViewController::installButtonPressed);
  available->addWidget(mInstallButton);
  mReinstallStackView = new QWidget(mUpdateView);
  auto* reinstall = new QVBoxLayout(mReinstallStackView);
  reinstall->setContentsMargins(0, 0, 0, 0);
  mUpToDateMapsLabel = label(mReinstallStackView, "upToDateMapsLabel", localizedString(QStringLiteral("UpToDateMap")));
  mReinstallMapText = label(mReinstallStackView, "reinstallMapText");
  reinstall->addWidget(mUpToDateMapsLabel);
  reinstall->addWidget(mReinstallMapText);
  auto* links = new QHBoxLayout;
  mOptionsButton = new LinkButton(localizedString(QStringLiteral("MapOptions")), mUpdateView);
  mOptionsButton->setObjectName(QStringLiteral("optionsButton"));
  connect(mOptionsButton, &QPushButton::clicked, this, &BrindleUpdatesPodViewController::optionsPressed);
  mViewDetailsButton = new LinkButton(localizedString(QStringLiteral("ViewDetails")), mUpdateView);
  mViewDetailsButton->setObjectName(QStringLiteral("viewDetailsButton"));
  connect(mViewDetailsButton, &QPushButton::clicked, this, &BrindleUpdatesPodViewController::viewDetailsClicked);
  links->addWidget(mOptionsButton);
  links->addWidget(mViewDetailsButton);
  links->addStretch(1);
  update->addWidget(mAvailableStackView);
  update->addWidget(mReinstallStackView);
  update->addLayout(links);

  mRefreshView = new QWidget;
  mRefreshView->setObjectName(QStringLiteral("refreshView"));
  auto* refresh = new QHBoxLayout(mRefreshView);
  refresh->setContentsMargins(0, 0, 0, 0);
  mRefreshOnFailureSpinner = label(mRefreshView, "refreshOnFailureSpinner");
  const bool retina = ScreenHelper::retinaDisplay();
  mRefreshOnFailureSpinner->setPixmap(ostrel_images::image(retina ? QStringLiteral("Ostrel_Icon_Refresh_10@2x.gif")
                                                                  : QStringLiteral("Ostrel_Icon_Refresh_10.gif")));
  mRefreshOnFailureSpinner->setProperty("animating", false);
  mRefreshOnFailureText =
      label(mRefreshView, "refreshOnFailureText", localizedString(QStringLiteral("RefreshToCheckForUpdates")));
  mRefreshOnFailureButton = new QPushButton(localizedString(QStringLiteral("Refresh")), mRefreshView);
  mRefreshOnFailureButton->setObjectName(QStringLiteral("refreshOnFailureButton"));
  connect(mRefreshOnFailureButton, &QPushButton::clicked, this, [this] { checkForUpdates(true); });
  refresh->addWidget(mRefreshOnFailureSpinner);
  refresh->addWidget(mRefreshOnFailureText, 1);
  refresh->addWidget(mRefreshOnFailureButton);
  mContentView->addWidget(mUpdateView);
  mContentView->addWidget(mRefreshView);
  layout->addWidget(mContentView);
  mAvailableStackView->hide();
  mReinstallStackView->hide();
}

BrindleUpdatesPodViewController::~BrindleUpdatesPodViewController() = default;

QLabel* BrindleUpdatesPodViewController::part(const char* objectName) const {
  return findChild<QLabel*>(QString::fromLatin1(objectName));
}

QString BrindleUpdatesPodViewController::podTitle() const { return mPodTitle->text(); }
QString BrindleUpdatesPodViewController::lastCheckedText() const { return mLastCheckedLabel->text(); }
bool BrindleUpdatesPodViewController::optionsShown() const { return !mOptionsButton->isHidden(); }

void BrindleUpdatesPodViewController::setShowChecking(bool show) {
  if (mShowChecking == show) return;
  mShowChecking = show;
  emit showCheckingForUpdatesUIChanged();
}

void BrindleUpdatesPodViewController::setContent(Content content) {
  mContent = content;
  mContentView->setCurrentWidget(content == Content::Update ? mUpdateView : mRefreshView);
}

// ---- Page life

void BrindleUpdatesPodViewController::viewWillAppear(bool) {
  mAvailableShown = mReinstallShown = false;
  mAvailableStackView->hide();
  mReinstallStackView->hide();
  mListening.start();
  startBrindleUpdateCheckWithCache(true, kCheckingDelay);
  setContent(Content::Update);
}

void BrindleUpdatesPodViewController::viewWillDisappear(bool) {
  mListening.stop();
  mLastCheckTimer->stop();
  dismissErrorBanner();
  mDelayedDispatch->cancel();
  ++mCheckGeneration;  // an answer on its way no longer reaches the pod
}

void BrindleUpdatesPodViewController::dismissErrorBanner() {
  if (!mUpdateCheckErrorNotification) return;
  mNotificationCenter.dismissNotification(mUpdateCheckErrorNotification);
  mUpdateCheckErrorNotification.reset();
}

// ---- Checks

void BrindleUpdatesPodViewController::startBrindleUpdateCheckWithCache(bool cache, double delay) {
  if (mDelayedDispatch->started()) {
    DLOG_INFO("BrindleUpdatesPodVC: An update check is already running");
    return;
  }
  QPointer<BrindleUpdatesPodViewController> self(this);
  mDelayedDispatch->startWithDelay(delay, [self] {
    if (!self) return;
    self->setShowChecking(true);
    self->mUpdateCheckStartTime = UIConstants::now();
    self->mPodTitle->setText(localizedString(QStringLiteral("CheckingForUpdates")));
    self->mLastCheckedLabel->setText(lastCheckedFormat(localizedString(QStringLiteral("JustNow"))));
  });
  const ClientDevicePtr d = device();
  if (IPCServiceProtocol* service = mClient.service()) {
    BrindleUpdatesRequest request;
    request.setUnitId(d ? d->unitID() : 0u);
    request.setCache(cache);
    Error error;
    service->getBrindleMapUpdates(request, &error);
    // No answer will come: the check failed.
    if (!error.domain().isEmpty()) getBrindleUpdatesComplete(std::nullopt, request.unitId());
  }
}

void BrindleUpdatesPodViewController::checkForUpdates(bool fromRefreshButton) {
  if (fromRefreshButton) mRefreshOnFailureSpinner->setProperty("animating", true);
  startBrindleUpdateCheckWithCache(false, fromRefreshButton ? 0.0 : kCheckingDelay);
}

void BrindleUpdatesPodViewController::getBrindleUpdatesComplete(const std::optional<BrindleUpdatesResponse>& response,
                                                                quint32 unitId) {
  const ClientDevicePtr d = device();
  if (!d || unitId != d->unitID()) return;
  const std::optional<BrindleUpdatesAnswer> answer = BrindleUpdatesAnswer::fromResponse(response);
  QPointer<BrindleUpdatesPodViewController> self(this);
  const int generation = mCheckGeneration;
  auto handle = [self, answer, generation] {
    if (self && self->mCheckGeneration == generation) self->handleAnswer(answer);
  };
  if (!mDelayedDispatch->dispatched()) {
    QTimer::singleShot(0, this, std::move(handle));
    return;
  }
  // Once shown, the checking state stays at least its minimum time.
  UIConstants::afterMinimum(this, mUpdateCheckStartTime, UIConstants::kMinimumDisplayLong, std::move(handle));
}

void BrindleUpdatesPodViewController::handleAnswer(const std::optional<BrindleUpdatesAnswer>& answer) {
  DLOG_INFO("BrindleUpdatesPodVC: Check for updates complete");
  mDelayedDispatch->cancel();
  mRefreshOnFailureSpinner->setProperty("animating", false);
  dismissErrorBanner();
  mUpdates = answer ? answer->mapUpdates : QList<BrindleMapOffer>();
  mReinstalls = answer ? answer->reinstalls : QList<BrindleMapOffer>();
  mPurchasableUpdates = answer ? answer->purchasableUpdates : QList<BrindlePurchasableUpdate>();
  mMapExpirationDate = answer ? answer->expirationDate : QDateTime();
  if (!answer) {
    mUpdateCheckErrorNotification = PageNotification::notificationWithDisplayText(
        localizedString(QStringLiteral("ServerError")), kBannerTypeCheckError, kBannerDisplayError);
    setContent(Content::Refresh);
    mNotificationCenter.postNotification(mUpdateCheckErrorNotification);
    if (!mLastCheckDate.isValid()) {
      mLastCheckDate = QDateTime::currentDateTime();
      scheduleLastCheckTimer();
    }
    setShowChecking(false);
    if (dashboard()) dashboard()->updateTableCells();
    return;
  }
  mLastCheckTimer->stop();
  // Whole seconds.
  const QDateTime now = QDateTime::currentDateTime();
  mLastCheckDate = now.addMSecs(-now.time().msec());
  scheduleLastCheckTimer();
  updateBrindlePodState();
  setShowChecking(false);
}

void BrindleUpdatesPodViewController::scheduleLastCheckTimer() {
  mLastCheckTimer->start(UIConstants::scaledMilliseconds(kLastCheckTimerSeconds));
}

void BrindleUpdatesPodViewController::timerTick() {
  mLastCheckedLabel->setText(lastCheckedFormat(date_utilities::formattedString(mLastCheckDate)));
}

void BrindleUpdatesPodViewController::updateBrindlePodState() {
  setContent(Content::Update);
  mHasUpdates = !mUpdates.isEmpty();
  const BrindleMapOffer* shown =
      mHasUpdates ? &mUpdates.first() : (mReinstalls.isEmpty() ? nullptr : &mReinstalls.first());
  const QString name = shown ? QStringLiteral("%1 %2").arg(shown->displayName, shown->releaseVersion) : QString();
  mUpdateMapText->setText(name);
  mReinstallMapText->setText(QStringLiteral("%1 %2").arg(localizedString(QStringLiteral("MapLabel")), name));
  if (mHasUpdates) {
    IPCServiceProtocol* service = mClient.service();
    const ClientDevicePtr d = device();
    const double seconds =
        estimatedInstallSeconds(shown->totalSizeOfContent, service ? service->historicalDownloadRate() : 0,
                                d ? d->historicalTransferRate() : 0);
    mEstimatedInstallTimeText->setText(fillText(QStringLiteral("EstimatedInstallTime"), {installTimeText(seconds)}));
    mPodTitle->setText(fillText(QStringLiteral("UpdateAvailable"), {localizedString(QStringLiteral("UpdateMap"))}));
    mAvailableShown = true;
    mReinstallShown = false;
  } else {
    const bool reinstall = !mReinstalls.isEmpty();
    mReinstallMapText->setVisible(reinstall);
    mOptionsButton->setVisible(reinstall);
    mPodTitle->setText(localizedString(QStringLiteral("NoUpdatesAvailable")));
    mAvailableShown = false;
    mReinstallShown = true;
  }
  mAvailableStackView->setVisible(mAvailableShown);
  mReinstallStackView->setVisible(mReinstallShown);
  if (dashboard()) dashboard()->updateTableCells();
}

// ---- Actions

template <typename Door>
void BrindleUpdatesPodViewController::pushPage(const typename Door::Args& arguments) {
  QWidget* page = doors::open<Door>(PageContext{&mNavigationController, &mNotificationCenter}, arguments);
  mNavigationController.pushViewController(page, true);
}

void BrindleUpdatesPodViewController::installButtonPressed() {
  DLOG_INFO("BrindleUpdatesPodVC: Install button clicked");
  const ClientDevicePtr d = device();
  if (!d || mUpdates.isEmpty()) return;
  ensureDeviceConnected(mClient, d->unitID(), this, [this](bool connected) {
    if (connected) agreeAndInstall();
  });
}

void BrindleUpdatesPodViewController::agreeAndInstall() {
  const ClientDevicePtr d = device();
  if (!d || mUpdates.isEmpty()) return;
  const BrindleMapOffer offer = mUpdates.first();
  QVariantList eulas;
  if (const std::optional<QUrl> eula = offer.eulaUrl()) eulas << QVariant(*eula);
  QPointer<BrindleUpdatesPodViewController> self(this);
  const quint32 unit = d->unitID();
  EulaAgent::sharedInstance().showEulaModalForUrls(eulas, mClient, [self, offer, unit](bool cancelled) {
    if (!self || cancelled) return;
    self->pushPage<doors::UpdateIntroPage>({.isGolfSoftwareUpdateOnly = false,
                                            .unitId = unit,
                                            .updateType = kBrindleMapUpdateType,
                                            .updateKey = offer.identifier});
  });
}

void BrindleUpdatesPodViewController::optionsPressed() {
  if (mReinstalls.isEmpty()) return;
  const BrindleMapOffer& offer = mReinstalls.first();
  DLOG_INFO("BrindleUpdatesPodVC: Opening options for map: {}", offer.mapRelease);
  MapOptionsOffer options;
  options.brindleOffer = offer;
  mNavigationController.pushViewController(
      new MapOptionsViewController(mClient, mNavigationController, mNotificationCenter, activeItem(), options), true);
}

UpdateGroup BrindleUpdatesPodViewController::detailsUpdateGroup() const {
  BrindleUpdatesAnswer answer{mUpdates, mReinstalls, mMapExpirationDate, mPurchasableUpdates};
  const ClientDevicePtr d = device();
  return BrindleUpdatesAnswer::updateGroup(answer, d ? d->unitID() : 0);
}

void BrindleUpdatesPodViewController::viewDetailsClicked() {
  DLOG_INFO("View details clicked");
  const UpdateGroup group = detailsUpdateGroup();
  QStringList keys;
  for (auto it = group.mapUpdates().cbegin(); it != group.mapUpdates().cend(); ++it) keys << it.key()->identifier();
  keys.sort();
  pushPage<doors::ViewDetailsPage>({.unitId = group.deviceId(), .updateKeys = keys, .isGolfSoftwareUpdateOnly = false});
}
