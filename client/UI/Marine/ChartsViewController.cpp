#include "client/UI/Marine/ChartsViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Marine/ChartSubscriptionsItemViewController.h"
#include "client/UI/Marine/ChartsItemViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/MarineDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr qint64 kLaterGroupSeconds = 1296000;  // 15 days
constexpr double kContainerPadding = 8.0;

QScrollArea* tableArea(QWidget* parent, const char* identifier, QVBoxLayout** table) {
  auto* area = new QScrollArea(parent);
  area->setObjectName(QString::fromLatin1(identifier));
  scrollsItsControls(area);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::StyledPanel);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(area);
  *table = new QVBoxLayout(content);
  (*table)->setContentsMargins(0, 0, 0, 0);
  (*table)->setSpacing(0);
  (*table)->addStretch();
  area->setWidget(content);
  return area;
}

QLabel* sectionTitle(const QString& key, QWidget* parent) {
  auto* label = new QLabel(localizedString(key), parent);
  setBoldFont(label);
  return label;
}

template <class Row>
void fillTable(QVBoxLayout* table, const QList<Row*>& rows) {
  // The rows of the last result stay; every other row is dropped.
  for (int i = table->count() - 1; i >= 0; --i) {
    QWidget* widget = table->itemAt(i)->widget();
    if (!widget) continue;
    table->removeWidget(widget);
    if (!rows.contains(static_cast<Row*>(widget))) widget->deleteLater();
  }
  for (int i = 0; i < rows.size(); ++i) {
    rows.at(i)->loadView();
    table->insertWidget(i, rows.at(i));
    rows.at(i)->show();
  }
}

}  // namespace

ChartsViewController::ChartsViewController(NavigationController& navigation, BannerBar* banners, ServiceClient& client,
                                           ActiveItem& activeItem, Arguments arguments, QWidget* parent)
    : BackButtonPage(parent),
      mNavigation(navigation),
      mBanners(banners),
      mClient(client),
      mActiveItem(activeItem),
      mAccount(activeItem.account()),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mClient, mReplies),
      mPartNumbersToMarkNew(std::move(arguments.newPartNumbers)),
      mPendingProductName(std::move(arguments.pendingProductName)),
      mSellableChartRegionId(std::move(arguments.sellableChartRegionId)) {
  setObjectName(QStringLiteral("ChartsViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kBoard);
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  mPageTitle = marine_pages::pageTitle(localizedString(QStringLiteral("MarineCharts")), this, title_level::kHero);
  mPageTitle->setObjectName(QStringLiteral("pageTitle"));
  mLastCheckLabel = new QLabel(this);
  mLastCheckLabel->setObjectName(QStringLiteral("lastCheckLabel"));
  titles->addWidget(mPageTitle);
  titles->addWidget(mLastCheckLabel);
  header->addLayout(titles, 1);
  mRefreshButton = new QPushButton(localizedString(QStringLiteral("CheckForUpdates")), this);
  mRefreshButton->setObjectName(QStringLiteral("refreshButton"));
  mShopButton = new QPushButton(localizedString(QStringLiteral("MarineShopForCharts")), this);
  mShopButton->setObjectName(QStringLiteral("shopButton"));
  header->addWidget(mRefreshButton, 0, Qt::AlignTop);
  header->addWidget(mShopButton, 0, Qt::AlignTop);
  layout->addLayout(header);
  layout->addSpacing(12);
  mSubscriptionTitle = sectionTitle(QStringLiteral("Subscriptions"), this);
  mSubscriptionTitle->setObjectName(QStringLiteral("subscriptionTitle"));
  mSubscriptionContainer = tableArea(this, "SubscriptionsContainer", &mSubscriptionTable);
  mNonSubscriptionTitle = sectionTitle(QStringLiteral("Non-Subscriptions"), this);
  mNonSubscriptionTitle->setObjectName(QStringLiteral("nonSubscriptionTitle"));
  mNonSubscriptionContainer = tableArea(this, "NonSubscriptionsContainer", &mNonSubscriptionTable);
  mDownloadsNote = new QLabel(this);
  mDownloadsNote->setObjectName(QStringLiteral("downloadsUnavailable"));
  mDownloadsNote->setTextFormat(Qt::PlainText);
  mDownloadsNote->setWordWrap(true);
  mDownloadsNote->hide();
  mLoadingLabel = new QLabel(localizedString(QStringLiteral("WaitAMoment")), this);
  mLoadingLabel->setObjectName(QStringLiteral("loadingLabel"));
  mLoadingLabel->hide();
  layout->addWidget(mSubscriptionTitle);
  layout->addWidget(mSubscriptionContainer);
  layout->addSpacing(12);
  layout->addWidget(mNonSubscriptionTitle);
  layout->addWidget(mDownloadsNote);
  layout->addWidget(mNonSubscriptionContainer);
  layout->addWidget(mLoadingLabel);
  layout->addStretch();
  mSubscriptionContainer->setFixedHeight(int(kContainerPadding));
  mNonSubscriptionContainer->setFixedHeight(int(kContainerPadding));
  mLastCheckLabel->setText(fillText(QStringLiteral("LastChecked"), {localizedString(QStringLiteral("JustNow"))}));
  connect(mRefreshButton, &QPushButton::clicked, this, &ChartsViewController::refreshButtonPressed);
  connect(mShopButton, &QPushButton::clicked, this, &ChartsViewController::shopButtonPressed);

  mLastCheckTimer = new QTimer(this);
  mLastCheckTimer->setSingleShot(true);
  connect(mLastCheckTimer, &QTimer::timeout, this, &ChartsViewController::timerTick);

  QPointer<ChartsViewController> self(this);
  mReplies->onGetChartsComplete = [self](const std::optional<ChartsForCustomerResponse>& response, const QString& guid,
                                         const std::optional<Error>&) {
    if (!self || !self->mAccount || guid != self->mAccount->customerGuid()) return;
    QMetaObject::invokeMethod(
        self,
        [self, response] {
          if (self) self->chartsArrived(response);
        },
        Qt::QueuedConnection);
  };
  mReplies->onGetChartSubscriptionsComplete = [self](const std::optional<GetChartSubscriptionsResponse>& response,
                                                     const QString& guid, const std::optional<Error>&) {
    if (!self || !self->mAccount || guid != self->mAccount->customerGuid()) return;
    self->mSubscriptions.clear();
    // Those running at least 15 more days first, then those ending sooner or ended; each by end.
    QList<ChartSubscription> later, soon;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const ChartSubscription& s : response ? response->chartSubscriptions() : QList<ChartSubscription>()) {
      const qint64 end = qint64(s.subscriptionExpirationDate().seconds());
      (end - (now + kLaterGroupSeconds) >= 0 ? later : soon).append(s);
    }
    const auto byEnd = [](const ChartSubscription& a, const ChartSubscription& b) {
      return a.subscriptionExpirationDate().seconds() < b.subscriptionExpirationDate().seconds();
    };
    std::stable_sort(later.begin(), later.end(), byEnd);
    std::stable_sort(soon.begin(), soon.end(), byEnd);
    QMetaObject::invokeMethod(
        self,
        [self, later, soon] {
          if (self) self->subscriptionsArrived(later, soon);
        },
        Qt::QueuedConnection);
  };
}

ChartsViewController::~ChartsViewController() {
  // The rows of an answer that came while the page waited for the other one have no place yet.
  for (QWidget* row : mRows)
    if (!row->parent()) delete row;
  for (QWidget* row : mSubscriptions)
    if (!row->parent()) delete row;
}

void ChartsViewController::viewWillAppear(bool) {
  mUpdatingData = true;
  mChartsCompleted = mSubscriptionsCompleted = false;
  mLoadingLabel->show();
  mListening.start();
  startChartSubscriptionUpdateCheck();
  // Just-bought charts are asked past the service's cache.
  startChartUpdateCheckWithCache(mPartNumbersToMarkNew.isEmpty());
}

void ChartsViewController::viewWillDisappear(bool) {
  mLastCheckTimer->stop();
  if (mBanners) mBanners->dismissAllGlobalNotifications();
  mNotification.reset();
  mListening.stop();
}

void ChartsViewController::refreshButtonPressed() {
  DLOG_INFO("ChartsVC: Check for updates clicked");
  mUpdatingData = true;
  mChartsCompleted = mSubscriptionsCompleted = false;
  mLoadingLabel->show();
  startChartSubscriptionUpdateCheck();
  startChartUpdateCheckWithCache(false);
}

void ChartsViewController::startChartUpdateCheckWithCache(bool cache) {
  if (mCheckingForUpdates) {
    DLOG_INFO("ChartsVC: An update check is already running");
    return;
  }
  IPCServiceProtocol* service = mClient.service();
  if (!service || !mAccount) return;
  mCheckingForUpdates = true;
  for (ChartsItemViewController* row : mRows) row->setDownloadEnabled(false);
  mLastCheckLabel->setText(fillText(QStringLiteral("LastChecked"), {localizedString(QStringLiteral("JustNow"))}));
  ChartsForCustomerRequest request;
  request.setCustomerGuid(mAccount->customerGuid());
  request.setLocale(mAccount->selectedCountry() ? mAccount->selectedCountry()->locale : QString());
  request.setCache(cache);
  service->getCharts(request);
}

void ChartsViewController::startChartSubscriptionUpdateCheck() {
  for (ChartSubscriptionsItemViewController* row : mSubscriptions) row->setDownloadEnabled(false);
  IPCServiceProtocol* service = mClient.service();
  if (!service || !mAccount) return;
  Error error;
  // The sign-in stays in the shared store: the service reads it under the account's key.
  const bool signedIn = OAuthUtil::sharedInstance().retrieveInfoForKey(mAccount->customerGuid(), &error).has_value();
  service->getChartSubscriptions(signedIn ? std::optional(mAccount->customerGuid()) : std::nullopt, *mAccount);
}

void ChartsViewController::dismissOwnBanner() {
  if (mNotification && mBanners) mBanners->dismissNotification(mNotification);
  mNotification.reset();
}

void ChartsViewController::scheduleLabelRefresh(int milliseconds) {
  mLastCheckTimer->stop();
  mLastCheckTimer->start(std::max(0, milliseconds));
}

void ChartsViewController::chartsArrived(const std::optional<ChartsForCustomerResponse>& response) {
  DLOG_INFO("ChartsVC: Check for updates complete");
  dismissOwnBanner();
  if (!response) {
    mNotification = PageNotification::notificationWithDisplayText(localizedString(QStringLiteral("ServerError")),
                                                                  marine_pages::kMarineBannerType, kBannerDisplayError);
    if (mBanners) mBanners->postNotification(mNotification);
    if (!mLastCheckDate.isValid()) {
      mLastCheckDate = QDateTime::currentDateTime();
      scheduleLabelRefresh(UIConstants::scaledMilliseconds(kLastCheckRefreshSeconds));
    }
    mFirstPageLoad = false;
    mCheckingForUpdates = false;
    // A failed query has arrived too: the page stops waiting for it.
    mChartsCompleted = true;
    updatePage();
    return;
  }
  mLastCheckTimer->stop();
  // The server's time in this computer's zone, to the second.
  QDateTime stamp = response->utcTimestamp() ? response->utcTimestamp()->toLocalTime() : QDateTime::currentDateTime();
  stamp = stamp.addMSecs(-stamp.time().msec());
  mLastCheckDate = stamp;
  const qint64 elapsed = mLastCheckDate.secsTo(QDateTime::currentDateTime());
  scheduleLabelRefresh(
      elapsed < qint64(kLastCheckRefreshSeconds) ? UIConstants::scaledMilliseconds(kLastCheckRefreshSeconds) : 0);

  QPointer<ChartsViewController> self(this);
  switch (response->accountStatus().statusCode()) {
    case CustomerAccountStatus::StatusOverRegistrationLimit:
    case CustomerAccountStatus::StatusOverRegistrationHistoryLimit:
      mNotification = PageNotification::notificationWithDisplayText(
          localizedString(QStringLiteral("MarineAccountAccessLimited")), marine_pages::kMarineBannerType,
          kBannerDisplayWarning, localizedString(QStringLiteral("ContactUs")),
          [] { web_links::openWebLink(marine_pages::supportPage()); }, false);
      break;
    case CustomerAccountStatus::StatusNoRegisteredDevices:
      mNotification = marine_pages::noRegisteredDevicesBanner(this, mNavigation);
      break;
    default: break;
  }

  for (ChartsItemViewController* row : mRows) row->deleteLater();
  mRows.clear();
  QList<Chart> charts = response->charts();
  std::stable_sort(charts.begin(), charts.end(),
                   [](const Chart& a, const Chart& b) { return a.productName() < b.productName(); });
  std::optional<Chart> ready;
  const bool downloadsAllowed = !mNotification;
  mDownloadsNote->setText(
      downloadsAllowed ? QString()
                       : fillText(QStringLiteral("MarineChartDownloadsUnavailable"), {mNotification->displayText()}));
  mDownloadsNote->setVisible(!downloadsAllowed);
  for (const Chart& chart : charts) {
    if (chart.productName().isEmpty()) {
      DLOG_ERROR("ChartsVC: Unable to display marine chart [{}] due to no product name. Skipping.",
                 chart.downloadPartNumber());
      continue;
    }
    const bool isNew = mPartNumbersToMarkNew.contains(chart.downloadPartNumber()) ||
                       (!mFirstPageLoad && !mKnownPartNumbers.contains(chart.downloadPartNumber()));
    mRows << new ChartsItemViewController(chart, mNavigation, mBanners, isNew, downloadsAllowed);
    if (mNotification) mRows.last()->setDisabledReason(mNotification->displayText());
    mKnownPartNumbers.insert(chart.downloadPartNumber());
    if (!mSellableChartRegionId.isEmpty() && chart.sellableChartRegionId() == mSellableChartRegionId) ready = chart;
  }
  if (mPendingProductName && !ready) {
    for (const Chart& chart : charts) {
      if (chart.update() && chart.update()->sellableChartRegionId() == mSellableChartRegionId &&
          !mSellableChartRegionId.isEmpty()) {
        mRows << new ChartsItemViewController(*mPendingProductName, *chart.update(), mNavigation, mBanners,
                                              mFirstPageLoad, false);
        break;
      }
    }
  }
  if (ready) {
    const QString product = fillPlaceholders(
        QStringLiteral("%@ %lu.%lu"),
        {ready->productName(), QString::number(ready->majorVersion()), QString::number(ready->minorVersion())});
    const Chart chart = *ready;
    mNotification = PageNotification::notificationWithDisplayText(
        fillText(QStringLiteral("ChartReadyToDownload"), {product}), marine_pages::kMarineBannerType,
        kBannerDisplaySuccess, localizedString(QStringLiteral("DownloadNow")),
        [self, chart] {
          if (self) self->startDownloadForChart(chart);
        },
        true);
    mPendingProductName.reset();
  }
  mPartNumbersToMarkNew.clear();
  mFirstPageLoad = false;
  mCheckingForUpdates = false;
  if (mNotification && mBanners) mBanners->postNotification(mNotification);
  mChartsCompleted = true;
  updatePage();
}

void ChartsViewController::subscriptionsArrived(const QList<ChartSubscription>& later,
                                                const QList<ChartSubscription>& soon) {
  for (ChartSubscriptionsItemViewController* row : mSubscriptions) row->deleteLater();
  mSubscriptions.clear();
  for (const QList<ChartSubscription>* group : {&later, &soon})
    for (const ChartSubscription& s : *group)
      mSubscriptions << new ChartSubscriptionsItemViewController(s, mNavigation, mBanners, mActiveItem, false, true);
  mSubscriptionsCompleted = true;
  updatePage();
}

void ChartsViewController::updatePage() {
  if (!mChartsCompleted || !mSubscriptionsCompleted) {
    mUpdatingData = true;
    return;
  }
  fillTable(mSubscriptionTable, mSubscriptions);
  fillTable(mNonSubscriptionTable, mRows);
  setContainerHeight(false);
  setContainerHeight(true);
  mUpdatingData = false;
  mLoadingLabel->hide();
}

void ChartsViewController::setContainerHeight(bool subscriptionsTable) {
  const double rows = subscriptionsTable ? double(mSubscriptions.size()) : double(mRows.size());
  const double h = rows * (subscriptionsTable ? ChartSubscriptionsItemViewController::kRowHeight
                                              : ChartsItemViewController::kRowHeight);
  const bool otherHasRows = subscriptionsTable ? !mRows.isEmpty() : !mSubscriptions.isEmpty();
  const double cap = otherHasRows ? kSectionCap : kAloneCap;
  if (!otherHasRows) {
    // The one section there is needs no titles; the other is hidden for good.
    mSubscriptionTitle->hide();
    mNonSubscriptionTitle->hide();
    (subscriptionsTable ? mNonSubscriptionContainer : mSubscriptionContainer)->hide();
    (subscriptionsTable ? mChartSectionHidden : mSubscriptionSectionHidden) = true;
  }
  QScrollArea* container = subscriptionsTable ? mSubscriptionContainer : mNonSubscriptionContainer;
  container->setFixedHeight(int(h >= cap ? cap : h + kContainerPadding));
}

void ChartsViewController::timerTick() {
  if (!mLastCheckDate.isValid()) return;
  mLastCheckLabel->setText(fillText(QStringLiteral("LastChecked"), {date_utilities::formattedString(mLastCheckDate)}));
}

QString ChartsViewController::lastCheckText() const { return mLastCheckLabel->text(); }
int ChartsViewController::subscriptionContainerHeight() const { return mSubscriptionContainer->maximumHeight(); }
bool ChartsViewController::chartSectionShown() const { return !mChartSectionHidden; }

void ChartsViewController::shopButtonPressed() {
  web_links::openWebLink(ServerUtil::whiteLabelCheckoutBaseUrl().resolved(QUrl(QStringLiteral("c452-c455-p1.html"))));
}

void ChartsViewController::startDownloadForChart(const Chart& chart) {
  mNavigation.pushViewController(doors::open<doors::MarineUpdateIntroPage>(PageContext{&mNavigation, mBanners},
                                                                           {.chart = chart, .canUseUpdate = false}),
                                 true);
}
