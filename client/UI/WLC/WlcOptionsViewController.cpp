#include "client/UI/WLC/WlcOptionsViewController.h"

#include "client/Shop/UiShopQueries.h"
#include "client/UI/Shared/DashboardLinks.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PurchasePageParts.h"
#include "client/UI/Shared/SignInSheets.h"
#include "client/UI/Shared/StoreSignIn.h"
#include "client/UI/Shared/WlcHelper.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/WLC/WlcProductViewController.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/Shop/PriceQueries.h"
#include "core/Shared/Query/Shop/ProductListQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A sale price text longer than this widens every row's price button.
constexpr qsizetype kShortPriceLength = 10;

QFrame* separator(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::sharedInstance().lightGrey.name()));
  return line;
}

}  // namespace

WlcOptionsViewController::WlcOptionsViewController(std::shared_ptr<const ClientDevice> device, WlcCountry country,
                                                   QStringList partNumbers, NavigationController* navController,
                                                   BannerBar* notificationCenter, QWidget* parent)
    : BackButtonPage(parent),
      mDevice(std::move(device)),
      mCountry(std::move(country)),
      mPartNumbers(std::move(partNumbers)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mCustomerInfo(std::make_shared<CustomerAccountInfo>(CustomerAccountInfo{QString(), mCountry.locale, QString()})) {
  setObjectName(QStringLiteral("WlcOptionsViewController"));
  mUnitedStatesBehavior =
      LocaleHelper::hyphenate(mCustomerInfo->localeCode).value_or(QString()) == QLatin1String("en-US");
  DLOG_INFO("WlcOptionsViewController - loading {}", unitID());
  const std::optional<Capabilities>& caps = mDevice ? mDevice->capabilities() : std::nullopt;
  mSupportsLMUAndDiscountCodes = !(caps && caps->supportsAutoOemUpdates());

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  auto* top = new QHBoxLayout;
  mPageTitle = pageLabel(text("MapUpdateOptions"), this, "pageTitle", title_level::kPage);
  top->addWidget(mPageTitle, 1);
  // The page's borderless actions are links: flat buttons drew their titles as plain text.
  mSignIn = new LinkButton(text("SignIn"), this);
  mSignIn->setObjectName(QStringLiteral("signIn"));
  top->addWidget(mSignIn);
  layout->addLayout(top);
  layout->addSpacing(8);

  mSpinner = purchase_page::spinner(this);
  layout->addWidget(mSpinner, 0, Qt::AlignHCenter);

  const purchase_page::ProductTable table = purchase_page::productTable(this, "productsNoScrollView", "productsView");
  mProductsView = table.view;
  mRows = table.rows;
  layout->addWidget(table.scroll, 1);

  layout->addWidget(separator(this));
  const purchase_page::DiscountArea discount =
      purchase_page::discountArea(this, text("DiscountCode"), text("Apply"), this);
  mDiscountContainerView = discount.container;
  mDiscountCodeWidget = discount.widget;
  layout->addWidget(mDiscountContainerView);

  auto* conditions = new QHBoxLayout;
  conditions->addWidget(pageLabel(text("ConditionsOfUse"), this, "conditionsOfUse"));
  auto* viewConditions = new LinkButton(text("ConditionsOfUseLink"), this);
  viewConditions->setObjectName(QStringLiteral("viewConditionsOfUse"));
  conditions->addWidget(viewConditions);
  conditions->addStretch(1);
  layout->addLayout(conditions);
  mTermsView = new QWidget(this);
  mTermsView->setObjectName(QStringLiteral("termsView"));
  auto* terms = new QHBoxLayout(mTermsView);
  terms->setContentsMargins(0, 0, 0, 0);
  auto* lifetime = new LinkButton(text("LifetimeTermsAndConditions"), mTermsView);
  lifetime->setObjectName(QStringLiteral("lifetimeTermsButton"));
  terms->addWidget(lifetime);
  terms->addStretch(1);
  layout->addWidget(mTermsView);
  // The lifetime terms are the US store's; an automotive partner's device has neither them nor
  // discount codes.
  mTermsView->setVisible(mUnitedStatesBehavior && mSupportsLMUAndDiscountCodes);
  mDiscountContainerView->setVisible(mSupportsLMUAndDiscountCodes);

  connect(mSignIn, &QPushButton::clicked, this, &WlcOptionsViewController::signInPressed);
  connect(viewConditions, &QPushButton::clicked, this, &WlcOptionsViewController::viewConditionsOfUse);
  connect(lifetime, &QPushButton::clicked, this, &WlcOptionsViewController::viewLifetimeTermsAndConditions);
  hideLoadingSpinner(false);
  startLoading();
}

WlcOptionsViewController::~WlcOptionsViewController() { *mAlive = false; }

quint32 WlcOptionsViewController::unitID() const { return mDevice ? mDevice->unitID() : 0; }

QString WlcOptionsViewController::storeKey() const { return QString::number(unitID()); }

void WlcOptionsViewController::viewWillAppear(bool) {
  // Back from another page: the rows are drawn again, the products are not asked for again.
  if (mProductsLoaded) updatePricesDisplay(mDiscountCodeWidget->discountCode());
}

void WlcOptionsViewController::startLoading() {
  if (mProductsLoadStarted) return;
  mProductsLoadStarted = true;
  QPointer<WlcOptionsViewController> self(this);
  store_sign_in::restore(OAuthUtil::sharedInstance(), unitID(), this,
                         [self](const std::optional<ITServicesData>& signIn) {
                           if (!self) return;
                           self->updateSignInStateWithITData(signIn);
                           self->loadInitialProducts();
                         });
}

void WlcOptionsViewController::loadInitialProducts() {
  QPointer<WlcOptionsViewController> self(this);
  performTypedRequest(std::make_shared<WlcProductsDelegate>(mPartNumbers, *mCustomerInfo),
                      [self](const std::optional<QList<StoreProduct>>& products, const std::optional<Error>& error) {
                        if (!self) return;
                        if (error) {
                          DLOG_ERROR("WlcOptionsViewController - product details failed: {}",
                                     error->localizedDescription());
                          return self->pricingNotAvailable();
                        }
                        // An answer without map-update products: no rows, nothing to alert.
                        self->productsArrived(products.value_or(QList<StoreProduct>()));
                      });
}

void WlcOptionsViewController::productsArrived(QList<StoreProduct> products) {
  DLOG_INFO("WlcOptionsViewController - product details loaded");
  QList<std::shared_ptr<StoreProduct>> priced;
  for (StoreProduct& product : products) priced << std::make_shared<StoreProduct>(std::move(product));
  QPointer<WlcOptionsViewController> self(this);
  WlcUtil::updatePricesOnProducts(
      priced, *mCustomerInfo, std::nullopt, unitID(), [self, priced](bool someFailed, bool) {
        if (!self) return;
        if (someFailed) return self->pricingNotAvailable();
        self->mProducts = priced;
        const bool needsLongButton =
            std::any_of(priced.begin(), priced.end(), [](const std::shared_ptr<StoreProduct>& product) {
              return product->salePriceFormatted().size() > kShortPriceLength;
            });
        for (const auto& product : priced)
          DLOG_INFO("WlcOptionsViewController - StoreProduct {{ Name: {} Version: {}.{} PartNumber: {} }}",
                    product->name(), product->majorVersion(), product->minorVersion(), product->partNumber());
        self->buildRows(needsLongButton);
        if (self->mCustomerInfo->customerGuid.isEmpty()) return self->hideLoadingSpinner(true);
        self->loadPurchasedProducts([self] {
          if (!self) return;
          self->updatePricesDisplay(std::nullopt);
          self->hideLoadingSpinner(true);
        });
      });
}

void WlcOptionsViewController::buildRows(bool needsLongButton) {
  mNeedsLongButton = needsLongButton;
  purchase_page::discardRows(mProductVCs);
  mProductVCs.clear();
  int index = 0;
  for (const auto& product : std::as_const(mProducts)) {
    auto* row = new WlcProductViewController(product, mCountry, mCustomerInfo, mNavController, mNotificationCenter,
                                             needsLongButton, mProductsView);
    mRows->insertWidget(index++, row);
    mProductVCs << row;
  }
  // The products' buttons come where the list is in the order of Tab, before the discount code
  // and the conditions made before them.
  placePartInFocusChain(mProductsView);
  updateTableCells();
}

void WlcOptionsViewController::loadPurchasedProducts(std::function<void()> then) {
  QPointer<WlcOptionsViewController> self(this);
  performTypedRequest(std::make_shared<WlcInactiveProductsDelegate>(*mCustomerInfo),
                      [self, then](const std::optional<QList<StoreProduct>>& products, const std::optional<Error>&) {
                        if (!self) return;
                        if (products) self->mPurchasedProducts = products;
                        then();
                      });
}

void WlcOptionsViewController::updatePricesDisplay(const std::optional<QString>& code) {
  for (WlcProductViewController* row : std::as_const(mProductVCs)) {
    bool purchased = false;
    if (mPurchasedProducts)
      purchased = std::any_of(mPurchasedProducts->begin(), mPurchasedProducts->end(),
                              [row](const StoreProduct& p) { return p.partNumber() == row->product()->partNumber(); });
    row->setWasPurchased(purchased);
    row->setDiscountCode(code);
    row->reloadView();
  }
  updateTableCells();
}

void WlcOptionsViewController::updateTableCells() {
  mProductsView->updateGeometry();
  mProductsView->adjustSize();
}

void WlcOptionsViewController::updateSignInStateWithITData(const std::optional<ITServicesData>& data) {
  if (data) {
    mCustomerInfo->customerGuid = store_sign_in::customerGuid(*data);
    mCustomerInfo->email = data->email();
    mSignIn->setText(text("SignOut"));
  } else {
    mCustomerInfo->customerGuid.clear();
    mCustomerInfo->email.clear();
    mSignIn->setText(text("SignIn"));
  }
}

void WlcOptionsViewController::hideLoadingSpinner(bool loaded) {
  mProductsLoaded = loaded;
  mSpinner->setVisible(!loaded);
  mSignIn->setEnabled(loaded);
}

void WlcOptionsViewController::updateTableButtonsEnabledStates(bool enabled) {
  for (WlcProductViewController* row : std::as_const(mProductVCs)) row->setIsButtonEnabled(enabled);
}

void WlcOptionsViewController::reprice(const std::optional<QString>& code, bool commitUnlessAllFailed,
                                       std::function<void(bool someFailed, bool allFailed)> done) {
  // Priced on copies: a run whose prices are not taken leaves the shown ones as they were.
  QList<std::shared_ptr<StoreProduct>> copies;
  for (const auto& product : std::as_const(mProducts)) {
    auto copy = std::make_shared<StoreProduct>(*product);
    copy->setGetPriceFailed(false);
    copies << copy;
  }
  QPointer<WlcOptionsViewController> self(this);
  const QList<std::shared_ptr<StoreProduct>> products = mProducts;
  WlcUtil::updatePricesOnProducts(
      copies, *mCustomerInfo, code, unitID(),
      [self, products, copies, commitUnlessAllFailed, done](bool someFailed, bool allFailed) {
        const bool taken = commitUnlessAllFailed ? !allFailed : !someFailed;
        if (self && taken)
          for (qsizetype i = 0; i < products.size() && i < copies.size(); ++i) *products.at(i) = *copies.at(i);
        done(someFailed, allFailed);
      });
}

void WlcOptionsViewController::pricingNotAvailable() {
  // The page goes once the user has read why.
  DialogRunner::shared().ask(
      AlertSpec{
          QStringLiteral("PricingNotAvailable"), QStringLiteral("PricingNotAvailableBody"), {QStringLiteral("Cancel")}},
      this, [this](int) {
        if (mNavController) mNavController->popViewControllerAnimated(true);
      });
}

void WlcOptionsViewController::signInPressed() {
  hideLoadingSpinner(false);
  QPointer<WlcOptionsViewController> self(this);
  if (!mCustomerInfo->customerGuid.isEmpty()) {
    OAuthUtil::sharedInstance().deleteItInfoForKey(storeKey(), nullptr);
    updateSignInStateWithITData(std::nullopt);
    mPurchasedProducts.reset();
    const std::optional<QString> code = mDiscountCodeWidget->discountCode();
    reprice(code, false, [self, code](bool someFailed, bool) {
      if (!self) return;
      if (someFailed) return self->pricingNotAvailable();
      self->updatePricesDisplay(code);
      self->hideLoadingSpinner(true);
    });
    return;
  }
  store_sign_in::signInForDevice(this, mDevice, OAuthUtil::sharedInstance(), "WlcOptionsVC",
                                 [self](const std::optional<ITServicesData>& data) {
                                   if (!self) return;
                                   if (!data) return self->hideLoadingSpinner(true);
                                   self->signedIn(*data);
                                 });
}

void WlcOptionsViewController::signedIn(const ITServicesData& data) {
  QPointer<WlcOptionsViewController> self(this);
  updateSignInStateWithITData(data);
  const std::optional<QString> code = mDiscountCodeWidget->discountCode();
  reprice(code, false, [self, code](bool someFailed, bool) {
    if (!self) return;
    if (someFailed) {
      self->hideLoadingSpinner(true);
      return self->pricingNotAvailable();
    }
    self->loadPurchasedProducts([self, code] {
      if (!self) return;
      self->updatePricesDisplay(code);
      self->hideLoadingSpinner(true);
    });
  });
}

void WlcOptionsViewController::codeAdded(const QString& code, AddedBlock block) {
  DLOG_INFO("WlcOptionsViewController - applying discount code {}", maskedDiscountCode(code));
  updateTableButtonsEnabledStates(false);
  QPointer<WlcOptionsViewController> self(this);
  reprice(code, true, [self, code, block](bool, bool allFailed) {
    if (self) {
      if (!allFailed) {
        DLOG_INFO("WlcOptionsViewController - successfully applied discount code");
        self->updatePricesDisplay(code);
      } else {
        DLOG_ERROR("WlcOptionsViewController - error applying discount code");
      }
      self->updateTableButtonsEnabledStates(true);
    }
    block(!allFailed, kDiscountCodeKindDiscount);
  });
}

void WlcOptionsViewController::discountCodeRemovedWithBlock(RemovedBlock block) {
  DLOG_INFO("WlcOptionsViewController - Remove discount code clicked.");
  updateTableButtonsEnabledStates(false);
  QPointer<WlcOptionsViewController> self(this);
  reprice(std::nullopt, true, [self, block](bool, bool allFailed) {
    if (self) {
      if (!allFailed) self->updatePricesDisplay(std::nullopt);
      DLOG_INFO("WlcOptionsViewController - discount code removal {}", allFailed ? "failed" : "succeeded");
      self->updateTableButtonsEnabledStates(true);
    }
    block(!allFailed);
  });
}

void WlcOptionsViewController::viewConditionsOfUse() {
  DLOG_INFO("WlcOptionsViewController - View our conditions of use clicked.");
  dashboard_links::open(dashboard_links::kWebOrderStatementKey);
}

void WlcOptionsViewController::viewLifetimeTermsAndConditions() {
  DLOG_INFO("WlcOptionsViewController - Lifetime terms and conditions of use clicked.");
  web_links::openWebLink(ServerUtil::dodozeBaseUrl().resolved(QUrl(QStringLiteral("en-US/legal/lmdisclaimer"))));
}
