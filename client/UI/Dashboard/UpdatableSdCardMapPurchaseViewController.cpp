#include "client/UI/Dashboard/UpdatableSdCardMapPurchaseViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Dashboard/PurchasePodViewController.h"
#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "client/UI/Shared/DashboardLinks.h"
#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/Shop/CheckoutQueries.h"
#include "core/Shared/Query/Shop/PriceQueries.h"
#include "core/Shared/Query/Shop/ProductListQueries.h"
#include "platform/Log.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The checkout's install type of an SD-card map update: the checkout returns to the dashboard.
constexpr int kSdCardInstallType = 5;

}  // namespace

UpdatableSdCardMapPurchaseViewController::UpdatableSdCardMapPurchaseViewController(
    DodozeUpdatableSdCard card, SdCardMap map, BannerBar& notificationCenter, NavigationController& navController,
    ServiceClient& client, QWidget* parent)
    : QWidget(parent),
      mSdCard(std::move(card)),
      mMap(std::move(map)),
      mNotificationCenter(notificationCenter),
      mNavController(navController),
      mClient(client),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("UpdatableSdCardMapPurchaseViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  mContainerView = new QStackedWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  layout->addWidget(mContainerView);

  mLoadingView = new QWidget(mContainerView);
  mLoadingView->setObjectName(QStringLiteral("loadingView"));
  auto* loading = new QVBoxLayout(mLoadingView);
  auto* spinner = new QProgressBar(mLoadingView);
  spinner->setObjectName(QStringLiteral("spinner"));
  spinner->setRange(0, 0);
  spinner->setMaximumWidth(200);
  loading->addStretch(1);
  loading->addWidget(spinner, 0, Qt::AlignCenter);
  loading->addStretch(2);

  mContentView = new QWidget(mContainerView);
  mContentView->setObjectName(QStringLiteral("contentView"));
  auto* content = new QVBoxLayout(mContentView);
  content->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  top->addWidget(pageLabel(text("MapUpdateOptions"), mContentView, "pageHeader", title_level::kPage, true), 1);
  mSignInButton = new LinkButton(QString(), mContentView);
  mSignInButton->setObjectName(QStringLiteral("signInButton"));
  top->addWidget(mSignInButton);
  content->addLayout(top);
  content->addSpacing(12);
  content->addWidget(
      pageLabel(mMap.purchasableUpdate().displayName(), mContentView, "mapTitle", title_level::kBody, true));
  content->addWidget(pageLabel(fillText(QStringLiteral("WlcFormatLabel"), {text("Download")}), mContentView,
                               "formatTitle", 0.0, true));
  mUpdateDescription = pageLabel(text("WlcOnetimeDescription"), mContentView, "updateDescription", 0.0, true);
  content->addWidget(mUpdateDescription);
  content->addSpacing(12);
  mDiscountCodeView = new QWidget(mContentView);
  mDiscountCodeView->setObjectName(QStringLiteral("discountCodeView"));
  content->addWidget(mDiscountCodeView);
  mHorizontalLine = new QFrame(mContentView);
  mHorizontalLine->setObjectName(QStringLiteral("horizontalLine"));
  static_cast<QFrame*>(mHorizontalLine)->setFrameShape(QFrame::HLine);
  content->addWidget(mHorizontalLine);
  mTermsView = new QWidget(mContentView);
  mTermsView->setObjectName(QStringLiteral("termsView"));
  auto* terms = new QHBoxLayout(mTermsView);
  terms->setContentsMargins(0, 0, 0, 0);
  terms->addWidget(pageLabel(text("ConditionsOfUse"), mTermsView, "conditionsOfUseTitle"));
  auto* termsButton = new LinkButton(text("ConditionsOfUseLink"), mTermsView);
  termsButton->setObjectName(QStringLiteral("termsButton"));
  terms->addWidget(termsButton);
  terms->addStretch(1);
  content->addWidget(mTermsView);
  content->addSpacing(16);
  mInstallButton = new QPushButton(text("Updating"), mContentView);
  mInstallButton->setObjectName(QStringLiteral("installButton"));
  mInstallButton->setEnabled(false);
  content->addWidget(mInstallButton, 0, Qt::AlignLeft);
  content->addStretch(1);

  mContainerView->addWidget(mLoadingView);
  mContainerView->addWidget(mContentView);
  mContainerView->setCurrentWidget(mLoadingView);
  mDiscountCodeView->hide();
  mHorizontalLine->hide();
  mTermsView->hide();

  const bool signedIn = !mSdCard.customerGuid().isEmpty();
  mSignInButton->setText(text(signedIn ? "SignOut" : "SignIn"));
  mSignInButton->setToolTip(signedIn ? QString() : text("SignInToSeePurchases"));

  connect(mInstallButton, &QPushButton::clicked, this, &UpdatableSdCardMapPurchaseViewController::installButtonClick);
  connect(termsButton, &QPushButton::clicked, this, &UpdatableSdCardMapPurchaseViewController::termsButtonPressed);
  connect(mSignInButton, &QPushButton::clicked, this,
          &UpdatableSdCardMapPurchaseViewController::signInSignOutButtonClick);
}

UpdatableSdCardMapPurchaseViewController::~UpdatableSdCardMapPurchaseViewController() = default;

void UpdatableSdCardMapPurchaseViewController::viewWillAppear(bool) { mListening.start(); }

void UpdatableSdCardMapPurchaseViewController::viewWillDisappear(bool) { mListening.stop(); }

void UpdatableSdCardMapPurchaseViewController::viewDidAppear(bool) {
  if (!mSdCard.customerGuid().isEmpty()) {
    if (IPCServiceProtocol* service = mClient.service())
      service->checkUpdatesForDodozeSdCard(mSdCard.uniqueCardId(), mSdCard.customerGuid());
    mIsFetchingUpdates = true;
    refreshInstallButton();
  }
  getUnassociatedPurchases();
}

CustomerAccountInfo UpdatableSdCardMapPurchaseViewController::customerInfo(bool withCountry) const {
  QString locale = QLocale::system().name();
  if (withCountry && mCountry) locale = mCountry->locale;
  return CustomerAccountInfo{mSdCard.customerGuid(), locale, mSdCard.customerEmail()};
}

void UpdatableSdCardMapPurchaseViewController::getUnassociatedPurchases() {
  QPointer<UpdatableSdCardMapPurchaseViewController> self(this);
  mRequest = performTypedRequest(
      std::make_shared<WlcInactiveProductsDelegate>(customerInfo(false)),
      [self](const std::optional<QList<StoreProduct>>& inactive, const std::optional<Error>& error) {
        if (!self) return;
        if (error) {
          DLOG_WARN("UpdatableSdCardMapPurchaseViewController - Failed getting unassociatedPurchases (Code: {})",
                    error->code());
          return self->finishedLoading();
        }
        self->mRequest = performTypedRequest(
            std::make_shared<WlcCountriesDelegate>(),
            [self, inactive](const std::optional<QList<WlcCountry>>& countries, const std::optional<Error>& error) {
              if (!self) return;
              if (error) {
                DLOG_ERROR("UpdatableSdCardMapPurchaseViewController - Check for WLC countries failed: {}",
                           error->localizedDescription());
              } else {
                self->mCountries = countries.value_or(QList<WlcCountry>());
                self->mInactiveProducts = inactive.value_or(QList<StoreProduct>());
              }
              self->finishedLoading();
            });
      });
}

bool UpdatableSdCardMapPurchaseViewController::isAlreadyPurchased() const {
  const QString& part = mMap.purchasableUpdate().partNumber();
  return std::any_of(mInactiveProducts.begin(), mInactiveProducts.end(),
                     [&part](const StoreProduct& product) { return product.partNumber() == part; });
}

void UpdatableSdCardMapPurchaseViewController::finishedLoading() {
  if (!mInactiveProducts.isEmpty() && isAlreadyPurchased()) {
    mDoneUpdatingPrices = true;
    mInstallButton->setText(text("Install"));
    return updatePage();
  }
  if (!mCountries.isEmpty()) promptWlcCountrySelector();
  mDiscountCodeView->show();
  mHorizontalLine->show();
  mTermsView->show();
  // The discount-code field of the web checkout: it hands its code to codeAdded() and its
  // removal to discountCodeRemoved().
  if (QWidget* widget = doors::open<doors::DiscountCodeField>(
          PageContext{},
          {.labelKey = QStringLiteral("DiscountCode"), .actionKey = QStringLiteral("Apply"), .delegate = this}))
    setAndPinSubview(mDiscountCodeView, widget);
  updatePrices(std::nullopt, nullptr);
}

void UpdatableSdCardMapPurchaseViewController::promptWlcCountrySelector() {
  chooseCheckoutCountry(this, {.countries = mCountries}, "UpdatableSdCardMapPurchaseViewController",
                        [this](const std::optional<WlcCountry>& chosen) {
                          if (chosen) mCountry = chosen;
                        });
}

void UpdatableSdCardMapPurchaseViewController::updatePrices(const std::optional<QString>& code, PricingBlock block) {
  mDoneUpdatingPrices = false;
  mPricingRunning = true;
  const CustomerAccountInfo info = customerInfo(true);
  const PurchasableSdCardUpdate paid = mMap.purchasableUpdate();
  QPointer<UpdatableSdCardMapPurchaseViewController> self(this);
  ShopServiceHelper::sharedInstance().getProductDetailsWithPartNumbers(
      {paid.partNumber()}, info,
      [self, info, code, paid, block](const std::optional<ProductDetailsResponse>& response) {
        if (!self) return;
        if (!response || response->productDetails().isEmpty()) {
          self->mPricingRunning = false;
          if (block) block(true, true);
          return self->updatePage();
        }
        QList<std::shared_ptr<StoreProduct>> products;
        for (const ProductDetails& detail : response->productDetails()) {
          const bool offered = detail.partNumber() == paid.partNumber();
          products << std::make_shared<StoreProduct>(
              detail.name(), detail.partNumber(), detail.productDescription(), detail.productType(),
              offered ? paid.releaseInfo().majorVersion() : 0, offered ? paid.releaseInfo().minorVersion() : 0);
        }
        self->mWlcProducts = products;
        WlcUtil::updatePricesOnProducts(products, info, code, 0, [self, code, block](bool anyFailed, bool allFailed) {
          if (!self) return;
          self->mPricingRunning = false;
          // A code is in force only when a price with it could be had.
          if (!allFailed) self->mDiscountCode = code;
          if (block) block(anyFailed, allFailed);
          const bool priceFailed =
              std::any_of(self->mWlcProducts.begin(), self->mWlcProducts.end(),
                          [](const std::shared_ptr<StoreProduct>& p) { return p->getPriceFailed(); });
          if (priceFailed)
            DialogRunner::shared().ask(AlertSpec{QStringLiteral("PricingNotAvailable"),
                                                 QStringLiteral("PricingNotAvailableMarineBody"),
                                                 {QStringLiteral("OkButton")}},
                                       self);
          if (self) self->updatePage();
        });
      });
}

void UpdatableSdCardMapPurchaseViewController::updatePage() {
  if (!mWlcProducts.isEmpty()) {
    const std::shared_ptr<StoreProduct>& product = mWlcProducts.first();
    if (product->getPriceFailed()) {
      mNavController.popViewControllerAnimated(true);
      return;
    }
    mUpdateDescription->setText(stringByStrippingHTMLAndWhitespace(product->productDescription()));
    mInstallButton->setText(product->priceFormatted());
  } else if (!mInactiveProducts.isEmpty()) {
    mUpdateDescription->setText(stringByStrippingHTMLAndWhitespace(mInactiveProducts.first().productDescription()));
  }
  mDoneUpdatingPrices = true;
  mHasCalledFinish = true;
  refreshInstallButton();
  showContentWhenReady();
}

void UpdatableSdCardMapPurchaseViewController::refreshInstallButton() {
  // Neither buying nor installing before the service has named the card's map, nor while a
  // price is being had.
  mInstallButton->setEnabled(mMapToInstall.has_value() && mHasCalledFinish && !mPricingRunning);
}

void UpdatableSdCardMapPurchaseViewController::showContentWhenReady() {
  if (!mHasCalledFinish || mIsFetchingUpdates) return;
  mIsLoading = false;
  mContainerView->setCurrentWidget(mContentView);
}

void UpdatableSdCardMapPurchaseViewController::dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) {
  // The answer to this page's question for its own card; a failed query's answer names none.
  if (!mIsFetchingUpdates) return;
  if (!response.uniqueCardId().isEmpty() && response.uniqueCardId() != mSdCard.uniqueCardId()) return;
  mIsFetchingUpdates = false;
  if (!response.maps() || response.maps()->isEmpty()) {
    DLOG_INFO("No Dodoze SD card updates available.");
    mNavController.popViewControllerAnimated(true);
    return;
  }
  mMapToInstall = response.maps()->first();
  refreshInstallButton();
  showContentWhenReady();
}

void UpdatableSdCardMapPurchaseViewController::installButtonClick() {
  if (isAlreadyPurchased() || mIsPurchased) return promptEulas();
  DLOG_INFO("UpdatableSdCardMapPurchaseVC - buy button pressed {}", mMap.purchasableUpdate().displayName());
  if (mWlcProducts.isEmpty()) {
    DLOG_INFO("UpdatableSdCardMapPurchaseVC - failed to get purchaseable product");
    return;
  }
  const CustomerAccountInfo info = customerInfo(false);
  QDialog* checkout =
      doors::open<doors::CheckoutWindow>(this, {.product = *mWlcProducts.first(),
                                                .country = mCountry,
                                                .discountCode = mDiscountCode.value_or(QString()),
                                                .customerGuid = info.customerGuid,
                                                .localeCode = info.localeCode,
                                                .email = info.email,
                                                .skipPurchasedCheck = true,
                                                .installType = int(kSdCardInstallType),
                                                .pageContext = PageContext{&mNavController, &mNotificationCenter}});
  if (!checkout) return;
  DialogRunner::shared().open(checkout, this, [this](int result) {
    if (result != 1) return;
    mIsPurchased = true;
    mInstallButton->setText(text("Install"));
  });
}

void UpdatableSdCardMapPurchaseViewController::promptEulas() {
  if (!mMapToInstall) return;
  sd_card_maps::openIntroPage(*mMapToInstall, mNavController, mNotificationCenter, mClient);
}

void UpdatableSdCardMapPurchaseViewController::termsButtonPressed() {
  DLOG_INFO("UpdatableSdCardMapPurchaseViewController - View our conditions of use clicked.");
  dashboard_links::open(dashboard_links::kWebOrderStatementKey);
}

void UpdatableSdCardMapPurchaseViewController::signInSignOutButtonClick() {
  if (!mIsSignedIn) return;
  // The card's account is the service's: it is cleared there, not only on this page's copy.
  mSdCard.setCustomerGuid(QString());
  mSdCard.setCustomerEmail(QString());
  if (IPCServiceProtocol* service = mClient.service())
    service->setUpdatableSdCardCustomer(mSdCard.uniqueCardId(), QString(), QString());
  mIsSignedIn = false;
  mNavController.popViewControllerAnimated(true);
}

void UpdatableSdCardMapPurchaseViewController::codeAdded(const QString& code, std::function<void(bool)> done) {
  DLOG_INFO("UpdatableSdCardMapPurchaseViewController - applying discount code");  // codes are never logged
  mInstallButton->setEnabled(false);
  updatePrices(code, [done](bool, bool allFailed) {
    if (done) done(!allFailed);
  });
}

void UpdatableSdCardMapPurchaseViewController::discountCodeRemoved(std::function<void(bool)> done) {
  mInstallButton->setEnabled(false);
  updatePrices(std::nullopt, [done](bool, bool allFailed) {
    if (done) done(!allFailed);
  });
}
