#include "client/UI/WLC/MarineWlcRows.h"

#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/TradingTermsWindowController.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/ShownDates.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString format(const char* key, const QString& value) { return fillText(QString::fromLatin1(key), {value}); }
QString version(quint64 major, quint64 minor) { return QStringLiteral("%1.%2").arg(major).arg(minor); }

// What the marine checkout is for.
constexpr int kMarineInstallType = 3;

}  // namespace

// ---- the subscription row

MarineWlcChartSubscriptionViewController::MarineWlcChartSubscriptionViewController(
    ChartSubscription subscription, std::shared_ptr<const Account> account, NavigationController* navController,
    BannerBar* notificationVC, QWidget* parent)
    : QWidget(parent),
      mSubscription(std::move(subscription)),
      mAccount(std::move(account)),
      mNavController(navController),
      mNotificationVC(notificationVC) {
  setObjectName(QStringLiteral("MarineWlcChartSubscriptionViewController"));
  mNearlyExpired = isNearlyExpired(mSubscription, QDateTime::currentDateTimeUtc());
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(margin_set::kRow);
  auto* texts = new QVBoxLayout;
  mName = pageLabel(mSubscription.name(), this, "subscriptionName", title_level::kItem, true);
  texts->addWidget(mName);
  mLastDownload = pageLabel(QString(), this, "lastDownloadDate");
  if (const std::optional<QString> last = getLastDownloadDate())
    mLastDownload->setText(format("LastDownloaded", *last));
  else mLastDownload->hide();
  texts->addWidget(mLastDownload);
  mExpiration =
      pageLabel(format("Expiration", date_utilities::dayString(mSubscription.subscriptionExpirationDate().date())),
                this, "expirationDate");
  if (mNearlyExpired) {
    // Amber: the rows here have not run out yet (the charts page draws them alike).
    QPalette palette = mExpiration->palette();
    palette.setColor(QPalette::WindowText, Colors::expiryColor(false));
    mExpiration->setPalette(palette);
  }
  texts->addWidget(mExpiration);
  layout->addLayout(texts, 1);
  mRenewButton = new QPushButton(text("Renew"), this);
  mRenewButton->setObjectName(QStringLiteral("renewButton"));
  mRenewButton->setVisible(mNearlyExpired);
  layout->addWidget(mRenewButton, 0, Qt::AlignVCenter);
  mDownloadButton = new QPushButton(text("Download"), this);
  mDownloadButton->setObjectName(QStringLiteral("downloadButton"));
  layout->addWidget(mDownloadButton, 0, Qt::AlignVCenter);
  // Every row has them: a screen reader reads which subscription each acts on.
  mRenewButton->setAccessibleName(actionOn(mRenewButton->text(), mName->text()));
  mDownloadButton->setAccessibleName(actionOn(mDownloadButton->text(), mName->text()));
  connect(mDownloadButton, &QPushButton::clicked, this,
          &MarineWlcChartSubscriptionViewController::downloadButtonPressed);
  connect(mRenewButton, &QPushButton::clicked, this, &MarineWlcChartSubscriptionViewController::renewButtonPressed);
}

QString MarineWlcChartSubscriptionViewController::chartSubscriptionCachePath() {
  return marine_pages::subscriptionDownloadCachePath();
}

bool MarineWlcChartSubscriptionViewController::isNearlyExpired(const ChartSubscription& subscription,
                                                               const QDateTime& now) {
  return now.secsTo(subscription.subscriptionExpirationDate().date()) <= kNearlyExpiredSeconds;
}

std::optional<QString> MarineWlcChartSubscriptionViewController::getLastDownloadDate() const {
  if (!mAccount) return std::nullopt;
  const auto last = marine_pages::subscriptionLastDownloaded(mAccount->customerGuid(), mSubscription.scrId());
  if (!last) return std::nullopt;
  return date_utilities::dayString(*last);
}

void MarineWlcChartSubscriptionViewController::downloadButtonPressed() {
  DLOG_INFO("MarineWlcChartSubscriptionViewController - download button pressed");
  if (!mNavController) return;
  mNavController->pushViewController(
      doors::open<doors::MarineUpdateIntroPage>(
          PageContext{mNavController, mNotificationVC},
          {.subscription = mSubscription, .customerGuid = mAccount ? mAccount->customerGuid() : QString()}),
      true);
}

void MarineWlcChartSubscriptionViewController::renewButtonPressed() {
  DLOG_INFO("MarineWlcChartSubscriptionViewController - renew button pressed");
  web_links::openWebLink(ServerUtil::dodozeBaseUrl().resolved(QUrl(QStringLiteral("en-US/account/subscriptions"))));
}

// ---- the chart row

MarineWlcProductViewController::MarineWlcProductViewController(
    Chart chart, std::optional<StoreProduct> storeProduct, std::optional<QString> discountCode,
    std::shared_ptr<const Account> account, NavigationController* navController, BannerBar* notificationVC,
    bool enableButton, bool displaySpinner, MarineWlcProductViewControllerDelegate* delegate, OAuthUtil* oauthUtil,
    QWidget* parent)
    : QWidget(parent),
      mChart(std::move(chart)),
      mStoreProduct(std::move(storeProduct)),
      mDiscountCode(std::move(discountCode)),
      mAccount(std::move(account)),
      mNavController(navController),
      mNotificationVC(notificationVC),
      mEnableButton(enableButton),
      mDelegate(delegate),
      mOAuthUtil(oauthUtil ? *oauthUtil : OAuthUtil::sharedInstance()) {
  setObjectName(QStringLiteral("MarineWlcProductViewController"));
  const std::optional<ChartUpdate>& update = mChart.update();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(margin_set::kRow);
  auto* texts = new QVBoxLayout;
  mName = pageLabel(mChart.productName(), this, "productName", title_level::kItem, true);
  texts->addWidget(mName);
  if (isFree()) {
    mExpiration = pageLabel(
        format("RedeemBy",
               update->freeExpirationDate() ? date_utilities::dayString(*update->freeExpirationDate()) : QString()),
        this, "freeExpiration");
    mExpiration->setStyleSheet(
        QStringLiteral("color: %1;").arg(Colors::asText(Colors::sharedInstance().darkBlue).name()));
    texts->addWidget(mExpiration);
  }
  mYourVersion =
      pageLabel(format("YourVersion", version(mChart.majorVersion(), mChart.minorVersion())), this, "yourVersion");
  texts->addWidget(mYourVersion);
  mLatestVersion =
      pageLabel(format("LatestVersion", update ? version(update->majorVersion(), update->minorVersion()) : QString()),
                this, "latestVersion");
  texts->addWidget(mLatestVersion);
  layout->addLayout(texts, 1);
  auto* buttons = new QVBoxLayout;
  if (isFree()) {
    // The maker's marine programme's own name, not a text of the table.
    mZorrunButton = new LinkButton(QStringLiteral("Zorrun"), this);
    mZorrunButton->setObjectName(QStringLiteral("zorrunButton"));
    buttons->addWidget(mZorrunButton, 0, Qt::AlignRight);
    mDownloadButton = new QPushButton(text("Download"), this);
    mDownloadButton->setObjectName(QStringLiteral("downloadButton"));
    buttons->addWidget(mDownloadButton, 0, Qt::AlignRight);
    mZorrunButton->setAccessibleName(actionOn(mZorrunButton->text(), mChart.productName()));
    mDownloadButton->setAccessibleName(actionOn(mDownloadButton->text(), mChart.productName()));
    connect(mZorrunButton, &QPushButton::clicked, this, &MarineWlcProductViewController::zorrunPressed);
    connect(mDownloadButton, &QPushButton::clicked, this, &MarineWlcProductViewController::downloadButtonPressed);
  } else {
    mOldPrice = ::oldPriceLabel(this, "paidOldPrice");
    mOldPrice->hide();
    buttons->addWidget(mOldPrice, 0, Qt::AlignRight);
    mBuyButton = new QPushButton(this);
    mBuyButton->setObjectName(QStringLiteral("buyButton"));
    mBuyButton->setMinimumWidth(110);
    if (mStoreProduct && !mStoreProduct->salePriceFormatted().isEmpty()) {
      mBuyButton->setText(mStoreProduct->salePriceFormatted());
      if (mStoreProduct->price() != mStoreProduct->salePrice()) {
        setOldPrice(mOldPrice, mStoreProduct->priceFormatted());
        mOldPrice->show();
      }
    } else {
      mBuyButton->setText(text("SeePricing"));
    }
    buttons->addWidget(mBuyButton, 0, Qt::AlignRight);
    // A price or "See Pricing" on every chart's row: a screen reader reads the chart it buys.
    mBuyButton->setAccessibleName(actionOn(mBuyButton->text(), mChart.productName()));
    if (displaySpinner) mBuyButton->setToolTip(text("Updating"));
    connect(mBuyButton, &QPushButton::clicked, this, &MarineWlcProductViewController::buyButtonPressed);
  }
  layout->addLayout(buttons);
  setEnableButton(enableButton);
}

void MarineWlcProductViewController::setEnableButton(bool enabled) {
  mEnableButton = enabled;
  if (mBuyButton) mBuyButton->setEnabled(enabled);
  if (mDownloadButton) mDownloadButton->setEnabled(enabled);
}

void MarineWlcProductViewController::buyButtonPressed() {
  DLOG_INFO("MarineWlcProductViewController - buy button pressed {}", mChart.productName());
  if (!mStoreProduct || mStoreProduct->salePriceFormatted().isEmpty()) {
    if (mDelegate) mDelegate->updateProductPricesWithSelectedProduct(mStoreProduct);
    return;
  }
  const std::optional<WlcCountry> country = mAccount ? mAccount->selectedCountry() : std::nullopt;
  // The page may rebuild its rows while the terms are open (a price or sign-in answer): a row
  // taken away meanwhile goes no further.
  TradingTermsWindowController::acceptedFor(country ? country->locale : QString(), this, [this] { openCheckout(); });
}

void MarineWlcProductViewController::openCheckout() {
  if (!mStoreProduct) return;
  const std::optional<WlcCountry> country = mAccount ? mAccount->selectedCountry() : std::nullopt;
  const QString locale = country ? country->locale : QString();
  QDialog* checkout =
      doors::open<doors::CheckoutWindow>(window(), {.product = *mStoreProduct,
                                                    .country = WlcCountry{country ? country->name : QString(), locale},
                                                    .discountCode = mDiscountCode.value_or(QString()),
                                                    .customerGuid = mAccount ? mAccount->customerGuid() : QString(),
                                                    .localeCode = locale,
                                                    .email = mAccount ? mAccount->email() : QString(),
                                                    .skipPurchasedCheck = true,
                                                    .installType = int(kMarineInstallType),
                                                    .pageContext = PageContext{mNavController, mNotificationVC}});
  // The checkout belongs to the window: the purchase goes on while the rows are made again.
  if (checkout) DialogRunner::shared().open(checkout, window());
}

void MarineWlcProductViewController::downloadButtonPressed() {
  DLOG_INFO("MarineWlcProductViewController - download button pressed {}", mChart.productName());
  const QString guid = mAccount ? mAccount->customerGuid() : QString();
  const std::optional<ServicesOAuthInfo> token = mOAuthUtil.retrieveServicesInfoForKey(guid, nullptr);
  if (!token || !token->accountIdleTimeExpired()) return startDownload();
  QDialog* sheet = doors::open<doors::StoreSignInWindow>(window(), {.lockedEmail = mAccount->email()});
  if (!sheet) return;
  QPointer<MarineWlcProductViewController> self(this);
  safeBeginSheet(sheet, this, [self](QDialog* ended, int code) {
    const bool signedIn = code == 1 && storeSignInOf(ended);
    ended->deleteLater();
    if (self && signedIn) self->startDownload();
  });
}

void MarineWlcProductViewController::startDownload() {
  if (!mNavController) return;
  mNavController->pushViewController(
      doors::open<doors::MarineUpdateIntroPage>(PageContext{mNavController, mNotificationVC},
                                                {.chart = mChart, .canUseUpdate = true}),
      true);
}

void MarineWlcProductViewController::zorrunPressed() {
  web_links::openWebLink(
      ServerUtil::dodozeBaseUrl().resolved(QUrl(QStringLiteral("cartography/marine/programs.html"))));
}
