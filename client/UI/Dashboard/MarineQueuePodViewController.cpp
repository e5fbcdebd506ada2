#include "client/UI/Dashboard/MarineQueuePodViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/PurchasePodViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/HubImages.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/RefreshSpinner.h"
#include "client/Util/Colors.h"
#include "client/Util/DelayedDispatch.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "core/services/marine/MarineQueries.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <any>

namespace {

constexpr int kMarineBannerType = 3;
constexpr double kLastCheckRefreshSeconds = 60.0;

void runSoftwareQuery(
    std::function<void(const std::optional<DeviceSoftwareUpdateResponse>&, const std::optional<Error>&)> done) {
  // The block runs on the main thread.
  performTypedRequest(std::make_shared<MarineSoftwareUpdateDelegate>(), std::move(done));
}

}  // namespace

MarineQueuePodViewController::MarineQueuePodViewController(DashboardViewController* dashboard, ServiceClient& client,
                                                           BannerBar* notificationVC,
                                                           NavigationController& navController,
                                                           quint32 marineDeviceRegistrationStatus,
                                                           ActiveItem& activeItem, OAuthUtil* oauth, QWidget* parent)
    : DashboardPodController(QStringLiteral("MarineQueuePodViewController"), dashboard, kPodTypeUpdate, activeItem,
                             parent),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)),
      mNotificationVC(notificationVC),
      mNavController(navController),
      mOAuth(oauth ? *oauth : OAuthUtil::sharedInstance()),
      mShouldDisplayAddAChartModal(marineDeviceRegistrationStatus == kMarineRegistrationStatusNewlyRegistered),
      mSoftwareQuery(runSoftwareQuery) {
  mDelayedDispatch = new DelayedDispatch(this);
  mLastCheckTimer.setSingleShot(true);
  connect(&mLastCheckTimer, &QTimer::timeout, this, &MarineQueuePodViewController::timerTick);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPod);
  mContent = new QStackedWidget(this);
  layout->addWidget(mContent);

  mMarineView = new QWidget(mContent);
  mMarineView->setObjectName(QStringLiteral("marineView"));
  auto* marine = new QVBoxLayout(mMarineView);
  marine->setContentsMargins(0, 0, 0, 0);
  mPodTitle = new QLabel(mMarineView);
  mPodTitle->setObjectName(QStringLiteral("podTitle"));
  setBoldFont(mPodTitle, title_level::kPod);
  mLastCheckedLabel = new QLabel(mMarineView);
  mLastCheckedLabel->setObjectName(QStringLiteral("lastCheckedLabel"));
  mLastCheckedLabel->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::sharedInstance().darkGrey.name()));
  auto* buttons = new QHBoxLayout;
  mMainButton = new QPushButton(text("ChartUpdates"), mMarineView);
  mMainButton->setObjectName(QStringLiteral("mainButton"));
  connect(mMainButton, &QPushButton::clicked, this, &MarineQueuePodViewController::mainButtonPressed);
  // What the button does: a status ("Installing the software updates") never stands on a button.
  mSwUpdateButton = new QPushButton(text("UpdateSoftware"), mMarineView);
  mSwUpdateButton->setObjectName(QStringLiteral("swUpdateButton"));
  connect(mSwUpdateButton, &QPushButton::clicked, this, &MarineQueuePodViewController::swUpdateButtonPressed);
  // The program's refresh picture: the font's arrow glyph drew a few pixels high.
  registerHubImages();
  auto* refresh = new QPushButton(mMarineView);
  refresh->setIcon(ostrel_images::image(QStringLiteral("Ostrel_Icon_Refresh_10.gif")));
  refresh->setIconSize(QSize(16, 16));
  refresh->setObjectName(QStringLiteral("refreshButton"));
  refresh->setFlat(true);
  refresh->setToolTip(text("CheckForUpdates"));
  refresh->setAccessibleName(text("CheckForUpdates"));
  connect(refresh, &QPushButton::clicked, this, [this, refresh] { checkForUpdates(refresh); });
  buttons->addWidget(mMainButton);
  buttons->addWidget(mSwUpdateButton);
  buttons->addStretch(1);
  auto* titleRow = new QHBoxLayout;
  titleRow->addWidget(mPodTitle, 1);
  titleRow->addWidget(refresh);
  marine->addLayout(titleRow);
  marine->addWidget(mLastCheckedLabel);
  marine->addLayout(buttons);
  mContent->addWidget(mMarineView);

  mRefreshView = new QWidget(mContent);
  mRefreshView->setObjectName(QStringLiteral("refreshView"));
  auto* refreshLayout = new QHBoxLayout(mRefreshView);
  mRefreshOnFailureText = new QLabel(text("RefreshToCheckForUpdates"), mRefreshView);
  mRefreshOnFailureSpinner = new RefreshSpinner(mRefreshView);
  mRefreshOnFailureButton = new QPushButton(QStringLiteral("\u21bb"), mRefreshView);
  mRefreshOnFailureButton->setObjectName(QStringLiteral("refreshOnFailureButton"));
  mRefreshOnFailureButton->setToolTip(text("CheckForUpdates"));
  mRefreshOnFailureButton->setAccessibleName(text("CheckForUpdates"));
  connect(mRefreshOnFailureButton, &QPushButton::clicked, this, [this] { checkForUpdates(mRefreshOnFailureButton); });
  refreshLayout->addWidget(mRefreshOnFailureText, 1);
  refreshLayout->addWidget(mRefreshOnFailureSpinner);
  refreshLayout->addWidget(mRefreshOnFailureButton);
  mContent->addWidget(mRefreshView);

  mPodTitle->setText(text("CheckingForUpdates"));
  showLastChecked(text("JustNow"));
}

MarineQueuePodViewController::~MarineQueuePodViewController() = default;

QString MarineQueuePodViewController::customerGuid() const { return account() ? account()->customerGuid() : QString(); }
QString MarineQueuePodViewController::podTitleText() const { return mPodTitle->text(); }
QString MarineQueuePodViewController::lastCheckedText() const { return mLastCheckedLabel->text(); }
bool MarineQueuePodViewController::refreshViewShown() const { return mContent->currentWidget() == mRefreshView; }

void MarineQueuePodViewController::showLastChecked(const QString& when) {
  mLastCheckedLabel->setText(fillText(QStringLiteral("LastChecked"), {when}));
}

void MarineQueuePodViewController::post(PageNotificationPtr banner) {
  if (mNotificationVC && banner) mNotificationVC->postNotification(std::move(banner));
}

// ---- Page life

void MarineQueuePodViewController::viewWillAppear(bool) {
  mListening.start();
  startChartUpdateCheckWithCache(true, 0.1);
  mContent->setCurrentWidget(mMarineView);
}

void MarineQueuePodViewController::viewWillDisappear(bool) {
  mListening.stop();
  mLastCheckTimer.stop();
  if (mNotification && mNotificationVC) mNotificationVC->dismissNotification(mNotification);
  mNotification.reset();
  mDelayedDispatch->cancel();
}

// ---- Checks

void MarineQueuePodViewController::checkForUpdates(QObject* sender) {
  DLOG_INFO("MarineQueuePodVC: Check for updates clicked");
  if (sender && sender == mRefreshOnFailureButton) {
    startChartUpdateCheckWithCache(false, 0.0);
    mRefreshOnFailureSpinner->startAnimation();
  } else {
    startChartUpdateCheckWithCache(false, 0.1);
  }
}

void MarineQueuePodViewController::startChartSubscriptionCheck() {
  const AccountPtr owner = account();
  IPCServiceProtocol* service = mClient.service();
  if (!owner || !service) return;
  Error error;
  // The sign-in data stays in the shared store: the service reads it under the account's key.
  const bool signedIn = mOAuth.retrieveInfoForKey(owner->customerGuid(), &error).has_value();
  service->getChartSubscriptions(signedIn ? std::optional(owner->customerGuid()) : std::nullopt, *owner);
}

void MarineQueuePodViewController::startChartUpdateCheckWithCache(bool cache, double delay) {
  startChartSubscriptionCheck();
  if (mDelayedDispatch->started()) {
    DLOG_INFO("MarineQueuePodVC: An update check is already running");
    return;
  }
  QPointer<MarineQueuePodViewController> self(this);
  mDelayedDispatch->startWithDelay(delay, [self] {
    if (!self) return;
    self->setShowCheckingForUpdatesUI(true);
    self->mUpdateCheckStartTime = UIConstants::now();
    self->mPodTitle->setText(text("CheckingForUpdates"));
    self->showLastChecked(text("JustNow"));
  });
  const AccountPtr owner = account();
  IPCServiceProtocol* service = mClient.service();
  if (!owner || !service) return;
  Error error;
  service->getCharts(
      ChartsForCustomerRequest(owner->customerGuid(),
                               owner->selectedCountry() ? owner->selectedCountry()->locale : QString(), cache),
      &error);
  // No answer will come: the check failed.
  if (!error.domain().isEmpty()) getChartsComplete(std::nullopt, owner->customerGuid());
}

void MarineQueuePodViewController::getChartsComplete(const std::optional<ChartsForCustomerResponse>& response,
                                                     const QString& guid) {
  if (guid != customerGuid()) return;
  const int delay = mDelayedDispatch->dispatched() ? UIConstants::dispatchDelayLong(mUpdateCheckStartTime) : 0;
  QPointer<MarineQueuePodViewController> self(this);
  QTimer::singleShot(delay, this, [self, response] {
    if (self && self->window() && self->isVisible()) self->handleChartsAnswer(response);
  });
}

void MarineQueuePodViewController::handleChartsAnswer(const std::optional<ChartsForCustomerResponse>& response) {
  DLOG_INFO("MarineQueuePodVC: Check for chart updates complete");
  mRefreshOnFailureSpinner->stopAnimation();
  if (mNotification && mNotificationVC) mNotificationVC->dismissNotification(mNotification);
  mCharts = response ? response->charts() : QList<Chart>();
  mAccountStatus = response ? std::optional(response->accountStatus()) : std::nullopt;
  mNotification.reset();
  if (response) {
    mLastCheckTimer.stop();
    // Whole seconds, as the answer's text form carries them.
    QDateTime stamp = response->utcTimestamp().value_or(QDateTime::currentDateTimeUtc()).toLocalTime();
    stamp.setTime(QTime(stamp.time().hour(), stamp.time().minute(), stamp.time().second()));
    mLastCheckDate = stamp;
    const bool recent = stamp.secsTo(QDateTime::currentDateTime()) < kLastCheckRefreshSeconds;
    // A fresh answer reads "Just now" at once: one that came before the checking state showed
    // would otherwise leave the last check's time up for a minute.
    if (recent) timerTick();
    mLastCheckTimer.start(recent ? UIConstants::scaledMilliseconds(kLastCheckRefreshSeconds) : 0);
    updateMarinePodState();
  } else {
    mNotification =
        PageNotification::notificationWithDisplayText(text("ServerError"), kMarineBannerType, kBannerDisplayError);
    mContent->setCurrentWidget(mRefreshView);
    post(mNotification);
    if (!mLastCheckDate) {
      mLastCheckDate = QDateTime::currentDateTime();
      mLastCheckTimer.start(UIConstants::scaledMilliseconds(kLastCheckRefreshSeconds));
    }
  }
  mDelayedDispatch->cancel();
  setShowCheckingForUpdatesUI(false);
}

void MarineQueuePodViewController::timerTick() {
  if (mLastCheckDate) showLastChecked(date_utilities::formattedString(*mLastCheckDate));
}

void MarineQueuePodViewController::getChartSubscriptionsComplete(
    const std::optional<GetChartSubscriptionsResponse>& response, const QString& guid) {
  // Only the pod's own account counts, as for charts.
  if (guid != customerGuid()) return;
  DLOG_INFO("MarineQueuePodVC: Check for chart subscription updates complete");
  mSubscriptions = response ? response->chartSubscriptions() : QList<ChartSubscription>();
  updateMarinePodState();
}

// ---- State

void MarineQueuePodViewController::updateMarinePodState() {
  mContent->setCurrentWidget(mMarineView);
  if (mCharts.isEmpty() && mSubscriptions.isEmpty()) {
    setChartsContainUpdates(false);
    mPodTitle->setText(text("MarineNoChartsAvailable"));
    return;
  }
  bool available = false;
  bool allFree = true;
  for (const Chart& chart : std::as_const(mCharts)) {
    if (!chart.update()) continue;
    available = true;
    if (!chart.update()->free()) {
      allFree = false;
      break;
    }
  }
  // A running subscription offers charts until they have come onto a card (the service's record
  // of the updates that ended well): then the card holds them. One that ran out offers none.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  for (const ChartSubscription& subscription : std::as_const(mSubscriptions)) {
    const QDateTime ends = subscription.subscriptionExpirationDate().date();
    const bool running = !ends.isValid() || ends.toSecsSinceEpoch() <= 0 || ends > now;
    available =
        available || (running && !marine_pages::subscriptionLastDownloaded(customerGuid(), subscription.scrId()));
  }
  setChartsContainUpdates(available);
  mPodTitle->setText(
      text(!available ? "MarineNoChartsAvailable" : (allFree ? "MarineFreeChartsAvailable" : "MarineChartsAvailable")));

  const quint64 status = mAccountStatus ? mAccountStatus->statusCode() : CustomerAccountStatus::StatusNone;
  switch (status) {
    case CustomerAccountStatus::StatusOverRegistrationLimit:
    case CustomerAccountStatus::StatusOverRegistrationHistoryLimit:
      mNotification = PageNotification::notificationWithDisplayText(
          text("MarineAccountAccessLimited"), kMarineBannerType, kBannerDisplayWarning, text("ContactUs"),
          [] {
            openWebAddress(platform::UserDefaults::standard().stringForKey(client_settings::kProductSupportPageURLKey));
          },
          false);
      break;
    case CustomerAccountStatus::StatusNoRegisteredDevices: {
      QPointer<MarineQueuePodViewController> self(this);
      mNotification = PageNotification::notificationWithDisplayText(
          text("MarineNoDevicesRegisteredInAccount"), kMarineBannerType, kBannerDisplayInformation,
          text("MarineRegisterADevice"),
          [self] {
            if (self) self->navigateToAddFlow();
          },
          false);
      break;
    }
    case CustomerAccountStatus::StatusNone:
      if (mCharts.isEmpty()) {
        if (mShouldDisplayAddAChartModal) {
          mShouldDisplayAddAChartModal = false;
          showAddChartModal();
        } else {
          showNoChartsNotification();
        }
      }
      break;
    default: break;
  }
  if (mNotification) post(mNotification);
}

void MarineQueuePodViewController::showAddChartModal() {
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("MarineAddAChart"),
                                       QStringLiteral("MarineAddAChartDescription"),
                                       {QStringLiteral("DoThisLater"), QStringLiteral("AddChartFromSDCard")}},
                             this, [this](int answer) {
                               if (answer == 0) return showNoChartsNotification();
                               DLOG_INFO("MarineQueuePodViewController - Navigate to Add from Dashboard");
                               navigateToAddFlow();
                             });
}

void MarineQueuePodViewController::showNoChartsNotification() {
  QPointer<MarineQueuePodViewController> self(this);
  mNotification = PageNotification::notificationWithDisplayText(
      text("MarineNoChartsRegisteredInAccount"), kMarineBannerType, kBannerDisplayInformation, text("MarineAddAChart"),
      [self] {
        if (self) self->navigateToAddFlow();
      },
      false);
}

void MarineQueuePodViewController::navigateToAddFlow() {
  if (mNotification && mNotificationVC) mNotificationVC->dismissNotification(mNotification);
  mNavController.popToHome(true);
  platform::NotificationCenter::defaultCenter().post(QString::fromLatin1(kNavigateToAttachDeviceNotification));
}

void MarineQueuePodViewController::setChartsContainUpdates(bool value) {
  if (value == mChartsContainUpdates) return;
  mChartsContainUpdates = value;
  emit chartsContainUpdatesChanged(value);
}

void MarineQueuePodViewController::setShowCheckingForUpdatesUI(bool value) {
  if (value == mShowCheckingForUpdatesUI) return;
  mShowCheckingForUpdatesUI = value;
  emit showCheckingForUpdatesUIChanged(value);
}

// ---- Actions

void MarineQueuePodViewController::mainButtonPressed() {
  DLOG_INFO("MarineQueuePodVC: mainButtonPressed - view purchase options");
  const AccountPtr owner = account();
  if (!owner) return;
  const auto open = [this](const std::optional<WlcCountry>& country) {
    if (!country) return;
    mNavController.pushViewController(
        doors::open<doors::MarineWlcOptionsPage>(PageContext{&mNavController, mNotificationVC}, {.country = country}),
        true);
  };
  if (owner->selectedCountry()) {
    DLOG_INFO("MarineQueuePodVC: using saved country: {}", owner->selectedCountry()->name);
    return open(owner->selectedCountry());
  }
  const ClientDevicePtr podDevice = device();
  chooseCheckoutCountry(this, {.unitId = podDevice ? podDevice->unitID() : 0u}, "MarineQueuePodVC", open);
}

void MarineQueuePodViewController::swUpdateButtonPressed() {
  DLOG_INFO("MarineQueuePodVC: swUpdateButtonPressed");
  QPointer<MarineQueuePodViewController> self(this);
  mSoftwareQuery([self](const std::optional<DeviceSoftwareUpdateResponse>& answer, const std::optional<Error>& error) {
    if (!self) return;
    if (!answer || error) {
      DLOG_WARN("Error getting Marine Device Software Updates: {}", error ? error->localizedDescription() : QString());
    }
    self->mNavController.pushViewController(
        doors::open<doors::MarineUpdateIntroPage>(PageContext{&self->mNavController, self->mNotificationVC},
                                                  {.swUpdateResponse = answer}),
        true);
  });
}
