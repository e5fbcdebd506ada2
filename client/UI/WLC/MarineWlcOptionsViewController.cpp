#include "client/UI/WLC/MarineWlcOptionsViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/DashboardLinks.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PurchasePageParts.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Shared/WlcHelper.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/Shop/PriceQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QCollator>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The page's own banners: global, of the marine kind.
constexpr int kMarineBannerType = 3;

}  // namespace

namespace marine_wlc {

QList<Chart> offeredCharts(const QList<Chart>& charts) {
  QList<Chart> out;
  for (const Chart& chart : charts)
    if (chart.update() && !chart.update()->downloadPartNumber().isEmpty()) out << chart;
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(out.begin(), out.end(), [&](const Chart& a, const Chart& b) {
    if (a.update()->free() != b.update()->free()) return a.update()->free();
    return collator.compare(a.productName(), b.productName()) < 0;
  });
  return out;
}

QString countText(qsizetype count) {
  return fillText(QString::fromLatin1(count == 1 ? "UpdateAvailable" : "UpdatesAvailable"), {QString::number(count)});
}

}  // namespace marine_wlc

MarineWlcOptionsViewController::MarineWlcOptionsViewController(BannerBar* notificationVC,
                                                               NavigationController* navController,
                                                               ServiceClient& client,
                                                               std::shared_ptr<const Account> account,
                                                               WlcCountry country, QWidget* parent)
    : QWidget(parent),
      mNotificationVC(notificationVC),
      mNavController(navController),
      mClient(client),
      mAccount(std::move(account)),
      mCountry(std::move(country)),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(client, mReplies) {
  setObjectName(QStringLiteral("MarineWlcOptionsViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  auto* top = new QHBoxLayout;
  mUpdateCountLabel = pageLabel(QString(), this, "updateCountLabel", title_level::kPage);
  top->addWidget(mUpdateCountLabel, 1);
  mLocaleButton = new LinkButton(mCountry.name, this);
  mLocaleButton->setObjectName(QStringLiteral("localeButton"));
  top->addWidget(mLocaleButton);
  layout->addLayout(top);
  mSpinner = purchase_page::spinner(this);
  layout->addWidget(mSpinner, 0, Qt::AlignHCenter);
  const purchase_page::ProductTable table =
      purchase_page::productTable(this, "productsNoScrollView", "productsTableView");
  mProductsView = table.view;
  mTable = table.rows;
  layout->addWidget(table.scroll, 1);
  const purchase_page::DiscountArea discount =
      purchase_page::discountArea(this, text("DiscountCode"), text("Apply"), this);
  mDiscountCodeWidget = discount.widget;
  layout->addWidget(discount.container);
  mTermsView = new QWidget(this);
  mTermsView->setObjectName(QStringLiteral("termsView"));
  auto* terms = new QHBoxLayout(mTermsView);
  terms->setContentsMargins(0, 0, 0, 0);
  terms->addWidget(pageLabel(text("ConditionsOfUse"), mTermsView, "termsLabel"));
  auto* termsButton = new LinkButton(text("ConditionsOfUseLink"), mTermsView);
  termsButton->setObjectName(QStringLiteral("termsButton"));
  terms->addWidget(termsButton);
  terms->addStretch(1);
  layout->addWidget(mTermsView);
  connect(termsButton, &QPushButton::clicked, this, &MarineWlcOptionsViewController::termsButtonPressed);
  connect(mLocaleButton, &QPushButton::clicked, this, &MarineWlcOptionsViewController::localeButtonPressed);

  mReplies->onGetChartsComplete = [this](const std::optional<ChartsForCustomerResponse>& response, const QString& guid,
                                         const std::optional<Error>&) { chartsArrived(response, guid); };
  mReplies->onGetChartSubscriptionsComplete = [this](const std::optional<GetChartSubscriptionsResponse>& response,
                                                     const QString& guid, const std::optional<Error>&) {
    subscriptionsArrived(response, guid);
  };
  // Opening the page stores the account with the page's country.
  updateLocale(mCountry);
  mUpdateCountLabel->setText(marine_wlc::countText(0));
}

MarineWlcOptionsViewController::~MarineWlcOptionsViewController() = default;

void MarineWlcOptionsViewController::viewDidAppear(bool) {
  mUpdatingData = true;
  mSpinner->show();
  mGetChartsCompleted = mGetSubscriptionsCompleted = false;
  mListening.start();
  IPCServiceProtocol* service = mClient.service();
  if (!service || !mAccount) return;
  ChartsForCustomerRequest request;
  request.setCustomerGuid(mAccount->customerGuid());
  request.setLocale(mAccount->selectedCountry() ? mAccount->selectedCountry()->locale : QString());
  request.setCache(true);
  // The service reads the sign-in under the account's key.
  const bool signedIn = OAuthUtil::sharedInstance().retrieveInfoForKey(mAccount->customerGuid(), nullptr).has_value();
  service->getChartSubscriptions(signedIn ? std::optional(mAccount->customerGuid()) : std::nullopt, *mAccount);
  QPointer<MarineWlcOptionsViewController> self(this);
  WlcHelper::handlePartnerAccount(
      *mAccount, window(), [self, request](bool proceed, const std::optional<Error>& error) {
        if (!self) return;
        if (proceed) {
          if (IPCServiceProtocol* s = self->mClient.service()) s->getCharts(request);
          return;
        }
        if (error && self->mNotificationVC)
          self->mNotificationVC->postNotification(PageNotification::notificationWithDisplayText(
              text("ServerError"), kMarineBannerType, kBannerDisplayError));
        if (self->mNavController) self->mNavController->popToHome(true);
      });
}

void MarineWlcOptionsViewController::viewWillDisappear(bool) {
  dismissPageBanner();
  mListening.stop();
}

void MarineWlcOptionsViewController::chartsArrived(const std::optional<ChartsForCustomerResponse>& response,
                                                   const QString& customerGuid) {
  mGetChartsCompleted = true;
  if (!mAccount || mAccount->customerGuid() != customerGuid) return;
  mAccountStatus = response ? std::optional(response->accountStatus()) : std::nullopt;
  mCharts = marine_wlc::offeredCharts(response ? response->charts() : QList<Chart>());
  mHasCharts = true;
  if (!mCharts.isEmpty()) return updatePrices(std::nullopt, {});
  QTimer::singleShot(0, this, [this] { updatePage(); });
}

void MarineWlcOptionsViewController::subscriptionsArrived(const std::optional<GetChartSubscriptionsResponse>& response,
                                                          const QString& customerGuid) {
  // Another customer's answer (an earlier page's, or another account's) is not this page's.
  if (!mAccount || mAccount->customerGuid() != customerGuid) return;
  mGetSubscriptionsCompleted = true;
  QList<ChartSubscription> subscriptions = response ? response->chartSubscriptions() : QList<ChartSubscription>();
  std::stable_sort(subscriptions.begin(), subscriptions.end(),
                   [](const ChartSubscription& a, const ChartSubscription& b) {
                     return a.subscriptionExpirationDate().seconds() < b.subscriptionExpirationDate().seconds();
                   });
  mSubscriptions = subscriptions;
  if (!subscriptions.isEmpty()) return updatePage();
  QTimer::singleShot(0, this, [this] { updatePage(); });
}

bool MarineWlcOptionsViewController::isExpired(const ChartSubscription& subscription) const {
  return subscription.subscriptionExpirationDate().date() < QDateTime::currentDateTimeUtc();
}

void MarineWlcOptionsViewController::updatePage() {
  purchase_page::discardRows(mRows);
  mRows.clear();
  mNonExpiredSubscriptionsCount = 0;
  for (const ChartSubscription& subscription : mSubscriptions.value_or(QList<ChartSubscription>())) {
    if (isExpired(subscription)) continue;
    ++mNonExpiredSubscriptionsCount;
    mRows << new MarineWlcChartSubscriptionViewController(subscription, mAccount, mNavController, mNotificationVC);
  }
  bool hasFree = false;
  bool somePaid = false;
  const bool canDownload = mAccountStatus && mAccountStatus->canDownload();
  for (const Chart& chart : std::as_const(mCharts)) {
    const bool free = chart.update()->free();
    (free ? hasFree : somePaid) = true;
    std::optional<StoreProduct> product;
    for (const auto& p : std::as_const(mWlcProducts))
      if (p->partNumber() == chart.update()->downloadPartNumber()) {
        product = *p;
        break;
      }
    const bool enabled = mUpdatingPrices ? (free && canDownload) : canDownload;
    mRows << new MarineWlcProductViewController(chart, product, mDiscountCode, mAccount, mNavController,
                                                mNotificationVC, enabled, mUpdatingPrices, this);
  }
  int index = 0;
  for (QWidget* row : std::as_const(mRows)) {
    row->setParent(mProductsView);
    mTable->insertWidget(index++, row);
    row->show();
  }
  mProductsView->adjustSize();
  mUpdateCountLabel->setText(marine_wlc::countText(mCharts.size() + mNonExpiredSubscriptionsCount));

  dismissPageBanner();
  const quint64 status = mAccountStatus ? mAccountStatus->statusCode() : 0;
  if (status == CustomerAccountStatus::StatusOverRegistrationLimit ||
      status == CustomerAccountStatus::StatusOverRegistrationHistoryLimit) {
    mPageNotification = PageNotification::notificationWithDisplayText(
        text("MarineAccountAccessLimited"), kMarineBannerType, kBannerDisplayWarning, text("ContactUs"),
        [] { web_links::openWebLink(marine_pages::supportPage()); }, false);
  } else if (status == CustomerAccountStatus::StatusNoRegisteredDevices) {
    QPointer<MarineWlcOptionsViewController> self(this);
    mPageNotification = PageNotification::notificationWithDisplayText(
        text("MarineNoDevicesRegisteredInAccount"), kMarineBannerType, kBannerDisplayInformation,
        text("MarineRegisterADevice"),
        [self] {
          if (self && self->mNavController) marine_pages::startAddingMarineDevice(*self->mNavController);
        },
        false);
  }
  if (mPageNotification && mNotificationVC) mNotificationVC->postNotification(mPageNotification);

  mHasFreeUpdates = hasFree;
  mHasOnlyFreeUpdates = hasFree && !somePaid;
  // The conditions matter only where something is for sale and no banner covers the page.
  mTermsView->setVisible(!mPageNotification && !mHasOnlyFreeUpdates);
  if (mGetChartsCompleted && mGetSubscriptionsCompleted) {
    mUpdatingData = false;
    mSpinner->setVisible(mUpdatingPrices);
  }
}

void MarineWlcOptionsViewController::dismissPageBanner() {
  if (mPageNotification && mNotificationVC) mNotificationVC->dismissNotification(mPageNotification);
  mPageNotification.reset();
}

void MarineWlcOptionsViewController::updatePrices(const std::optional<QString>& code,
                                                  std::function<void(bool, bool)> block) {
  mUpdatingPrices = true;
  updatePage();
  mWlcProducts.clear();
  for (const Chart& chart : std::as_const(mCharts)) {
    if (chart.update()->free()) continue;
    mWlcProducts << std::make_shared<StoreProduct>(chart.productName(), chart.update()->downloadPartNumber(),
                                                   chart.shortDescription(), 0, chart.majorVersion(),
                                                   chart.minorVersion());
  }
  if (mWlcProducts.isEmpty()) {
    if (block) block(true, true);
    mUpdatingPrices = false;
    return updatePage();
  }
  const std::optional<WlcCountry> country = mAccount ? mAccount->selectedCountry() : std::nullopt;
  const CustomerAccountInfo info{mAccount ? mAccount->customerGuid() : QString(), country ? country->locale : QString(),
                                 QString()};
  QPointer<MarineWlcOptionsViewController> self(this);
  const auto products = mWlcProducts;
  WlcUtil::updatePricesOnProducts(
      products, info, code, 0, [self, code, block, products](bool someFailed, bool allFailed) {
        if (!self) return;
        if (!allFailed) self->mDiscountCode = code;
        if (block) block(someFailed, allFailed);
        if (std::any_of(products.begin(), products.end(), [](const auto& p) { return p->getPriceFailed(); }))
          DialogRunner::shared().ask(AlertSpec{QStringLiteral("PricingNotAvailable"),
                                               QStringLiteral("PricingNotAvailableMarineBody"),
                                               {QStringLiteral("OkButton")}},
                                     self);
        if (!self) return;
        self->mUpdatingPrices = false;
        self->updatePage();
      });
}

void MarineWlcOptionsViewController::updateTableButtonsEnabledStates(bool enabled) {
  for (QWidget* row : std::as_const(mRows))
    if (auto* chart = qobject_cast<MarineWlcProductViewController*>(row)) chart->setEnableButton(enabled);
}

void MarineWlcOptionsViewController::codeAdded(const QString& code, AddedBlock block) {
  updateTableButtonsEnabledStates(false);
  QPointer<MarineWlcOptionsViewController> self(this);
  updatePrices(code, [self, block](bool, bool allFailed) {
    if (self) self->updateTableButtonsEnabledStates(true);
    block(!allFailed, kDiscountCodeKindDiscount);
  });
}

void MarineWlcOptionsViewController::discountCodeRemovedWithBlock(RemovedBlock block) {
  updateTableButtonsEnabledStates(false);
  QPointer<MarineWlcOptionsViewController> self(this);
  updatePrices(std::nullopt, [self, block](bool, bool allFailed) {
    if (self) self->updateTableButtonsEnabledStates(true);
    block(!allFailed);
  });
}

void MarineWlcOptionsViewController::updateProductPricesWithSelectedProduct(const std::optional<StoreProduct>&) {
  updatePrices(mDiscountCode, {});
}

void MarineWlcOptionsViewController::termsButtonPressed() {
  DLOG_INFO("MarineWlcOptionsViewController - View our conditions of use clicked.");
  dashboard_links::open(dashboard_links::kWebOrderStatementKey);
}

void MarineWlcOptionsViewController::localeButtonPressed() {
  DLOG_INFO("MarineWlcOptionsViewController - Locale button clicked.");
  showCountrySelector();
  mUpdatingData = true;
  updatePrices(std::nullopt, {});
}

void MarineWlcOptionsViewController::showCountrySelector() {
  QStringList parts;
  for (const Chart& chart : std::as_const(mCharts)) parts << chart.update()->downloadPartNumber();
  for (const ChartSubscription& s : mSubscriptions.value_or(QList<ChartSubscription>()))
    parts << s.downloadPartNumber();
  purchase_page::chooseStoreCountry(parts, 0, this, "MarineWlcOptionsViewController",
                                    [this](const std::optional<WlcCountry>& country) {
                                      if (country) updateLocale(*country);
                                    });
}

void MarineWlcOptionsViewController::updateLocale(const WlcCountry& country) {
  mCountry = country;
  mLocaleButton->setText(country.name);
  if (!mAccount) return;
  mAccount =
      std::make_shared<const Account>(mAccount->customerGuid(), mAccount->email(), mAccount->vesselName(), country);
  if (IPCServiceProtocol* service = mClient.service()) {
    service->addAccount(AddAccountRequest{*mAccount});
  }
  DLOG_INFO("MarineWlcOptionsViewController - updated account with new locale");
}
