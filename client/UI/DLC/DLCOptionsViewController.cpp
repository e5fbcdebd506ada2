#include "client/UI/DLC/DLCOptionsViewController.h"

#include "client/UI/Shared/DashboardLinks.h"
#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PurchasePageParts.h"
#include "client/UI/Shared/StoreSignIn.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/DLC/Query/DLCQueries.h"
#include "core/Shared/Query/Shop/PriceQueries.h"
#include "core/Shared/Query/Shop/ProductListQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QHash>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <algorithm>

namespace {

int gRebuildTimeoutMilliseconds = 60000;

// The support article on the regions the safety-camera databases cover.
constexpr char kCoverageArticle[] = "SafetyCameraCoverage";
constexpr char kSupportSite[] = "https://support.dodoze.com";

struct KindTexts {
  const char* title;
  const char* description;
  std::optional<QString> queryKind;
  quint64 storeType;
};

KindTexts kindTexts(qint32 kind) {
  switch (kind) {
    case kDLCContentKindSafetyCameras:
      return {"SafetyCameras", "SafetyCameraDescription", QString::fromLatin1(kDLCProductKindSafetyCamera),
              quint64(DLCProduct::kProductTypeSafetyCamera)};
    case kDLCContentKindTraffic:
      return {"TrafficTitle", "TrafficDescription", QString::fromLatin1(kDLCProductKindTraffic),
              quint64(DLCProduct::kProductTypeTraffic)};
    default: return {nullptr, nullptr, std::nullopt, quint64(DLCProduct::kProductTypeTraffic)};
  }
}

}  // namespace

namespace dlc_options {

void sortProductGroup(ProductGroup& group) {
  std::stable_sort(group.begin(), group.end(), [](const PurchasableProduct& a, const PurchasableProduct& b) {
    if (a.trial() != b.trial()) return !a.trial();
    return a.durationInDays() > b.durationInDays();
  });
}

QList<ProductGroup> createProductGroups(const QList<StoreProduct>& storeProducts, const QList<DLCProduct>& dlcProducts,
                                        const QList<StoreProduct>& previousStoreProducts) {
  QList<ProductGroup> groups;
  QHash<qint64, qsizetype> groupOfId;
  for (const StoreProduct& priced : storeProducts) {
    const StoreProduct* store = &priced;
    if (priced.getPriceFailed()) {
      const auto previous = std::find_if(previousStoreProducts.begin(), previousStoreProducts.end(),
                                         [&](const StoreProduct& p) { return p.partNumber() == priced.partNumber(); });
      if (previous == previousStoreProducts.end()) continue;
      store = &*previous;
    }
    const auto content = std::find_if(dlcProducts.begin(), dlcProducts.end(),
                                      [&](const DLCProduct& p) { return p.partNumber() == store->partNumber(); });
    if (content == dlcProducts.end()) continue;
    PurchasableProduct option(*content, *store);
    if (!content->productID()) {
      groups.append(ProductGroup{option});
      continue;
    }
    const auto known = groupOfId.constFind(*content->productID());
    if (known != groupOfId.constEnd()) {
      groups[*known].append(option);
    } else {
      groupOfId.insert(*content->productID(), groups.size());
      groups.append(ProductGroup{option});
    }
  }
  for (ProductGroup& group : groups) sortProductGroup(group);
  return groups;
}

}  // namespace dlc_options

DLCOptionsViewController::DLCOptionsViewController(std::shared_ptr<const ClientDevice> device, WlcCountry country,
                                                   NavigationController* navController, BannerBar* notificationCenter,
                                                   std::optional<QString> partNoToFilter, qint32 productType,
                                                   OAuthUtil* oauthUtil, QWidget* parent)
    : QWidget(parent),
      mDevice(std::move(device)),
      mCountry(std::move(country)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mPartNumberToFilter(std::move(partNoToFilter)),
      mProductType(productType),
      mOAuthUtil(oauthUtil ? *oauthUtil : OAuthUtil::sharedInstance()),
      mCustomerInfo{QString(), mCountry.locale, QString()} {
  setObjectName(QStringLiteral("DLCOptionsViewController"));
  const KindTexts kind = kindTexts(mProductType);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kPage);
  auto* top = new QHBoxLayout;
  mPageTitle = pageLabel(kind.title ? text(kind.title) : QString(), this, "pageTitle", title_level::kPage);
  top->addWidget(mPageTitle, 1);
  // The page's borderless actions are links: flat buttons drew their titles as plain text.
  mSignInButton = new LinkButton(text("SignIn"), this);
  mSignInButton->setObjectName(QStringLiteral("signInButton"));
  top->addWidget(mSignInButton);
  layout->addLayout(top);
  mPageDescription =
      pageLabel(kind.description ? text(kind.description) : QString(), this, "pageDescription", 0.0, true);
  layout->addWidget(mPageDescription);
  mCoverageDetailsButton = new LinkButton(text("ViewCoverageDetails"), this);
  mCoverageDetailsButton->setObjectName(QStringLiteral("coverageDetailsButton"));
  layout->addWidget(mCoverageDetailsButton, 0, Qt::AlignLeft);
  mCompatibleText = pageLabel(text("ContentMayNotBeCompatible"), this, "compatibleText", 0.0, true);
  layout->addWidget(mCompatibleText);
  layout->addSpacing(8);

  mSpinner = purchase_page::spinner(this);
  layout->addWidget(mSpinner, 0, Qt::AlignHCenter);

  const purchase_page::ProductTable table =
      purchase_page::productTable(this, "storeProductsNoScrollView", "storeProductsTableView");
  mProductsView = table.view;
  mTable = table.rows;
  layout->addWidget(table.scroll, 1);

  const purchase_page::DiscountArea discount =
      purchase_page::discountArea(this, text("DiscountCode"), text("Apply"), this);
  mDiscountContainerView = discount.container;
  mDiscountCodeWidget = discount.widget;
  layout->addWidget(mDiscountContainerView);

  mTermsView = new QWidget(this);
  mTermsView->setObjectName(QStringLiteral("termsAndConditions"));
  auto* terms = new QHBoxLayout(mTermsView);
  terms->setContentsMargins(0, 0, 0, 0);
  terms->addWidget(pageLabel(text("ConditionsOfUse"), mTermsView, "termsAndConditionsText"));
  auto* viewConditions = new LinkButton(text("ConditionsOfUseLink"), mTermsView);
  viewConditions->setObjectName(QStringLiteral("viewConditionsButton"));
  terms->addWidget(viewConditions);
  terms->addStretch(1);
  layout->addWidget(mTermsView);

  // Safety cameras have the coverage link and the code field; traffic says it may need more.
  mCoverageDetailsButton->setVisible(mProductType == kDLCContentKindSafetyCameras);
  mDiscountContainerView->setVisible(mProductType == kDLCContentKindSafetyCameras);
  mCompatibleText->setVisible(mProductType == kDLCContentKindTraffic);
  // Outside the US store the terms of sale are asked at purchase time instead.
  mTermsView->setVisible(LocaleHelper::hyphenate(mCustomerInfo.localeCode).value_or(QString()) ==
                         QLatin1String("en-US"));

  connect(mSignInButton, &QPushButton::clicked, this, &DLCOptionsViewController::signInPressed);
  connect(mCoverageDetailsButton, &QPushButton::clicked, this, &DLCOptionsViewController::showCoverageButtonPressed);
  connect(viewConditions, &QPushButton::clicked, this, &DLCOptionsViewController::viewTermsAndConditionsPressed);
  setDisplaySpinner(false);
}

DLCOptionsViewController::~DLCOptionsViewController() { *mAlive = false; }

void DLCOptionsViewController::setRebuildTimeoutMilliseconds(int milliseconds) {
  gRebuildTimeoutMilliseconds = milliseconds;
}

quint32 DLCOptionsViewController::unitID() const { return mDevice ? mDevice->unitID() : 0; }

QString DLCOptionsViewController::storeKey() const { return QString::number(unitID()); }

void DLCOptionsViewController::setDisplaySpinner(bool on) {
  mDisplaySpinner = on;
  mSpinner->setVisible(on);
  mSignInButton->setEnabled(!on);
}

void DLCOptionsViewController::viewDidAppear(bool) {
  setDisplaySpinner(true);
  startInitialProductCheck();
}

void DLCOptionsViewController::startInitialProductCheck() {
  QPointer<DLCOptionsViewController> self(this);
  auto sendQuery = [self] {
    if (!self) return;
    performTypedRequest(std::make_shared<GetUnitCompatibleProductsDelegate>(
                            self->unitID(), LocaleHelper::hyphenate(self->mCustomerInfo.localeCode).value_or(QString()),
                            kindTexts(self->mProductType).queryKind),
                        [self](const std::optional<QList<DLCProduct>>& products, const std::optional<Error>&) {
                          if (self) self->compatibleProductsArrived(products);
                        });
  };
  store_sign_in::restore(mOAuthUtil, unitID(), this, [self, sendQuery](const std::optional<ITServicesData>& signIn) {
    if (!self) return;
    self->updateSignInStateWithITData(signIn);
    sendQuery();
  });
}

void DLCOptionsViewController::compatibleProductsArrived(const std::optional<QList<DLCProduct>>& products) {
  if (!products) return displayStoreUnavailableAlertAndExit();
  if (!mPartNumberToFilter) {
    mDlcProducts = *products;
  } else {
    const auto match = std::find_if(products->begin(), products->end(),
                                    [this](const DLCProduct& p) { return p.partNumber() == *mPartNumberToFilter; });
    if (match != products->end()) mDlcProducts = {*match};
  }
  if (mDlcProducts.isEmpty()) return displayNoProductsAvailableAndExit();
  QPointer<DLCOptionsViewController> self(this);
  startProductViewControllerCreation(mDiscountCodeWidget->discountCode(),
                                     [self](std::optional<QList<DLCProductViewController*>> rows, bool timedOut) {
                                       if (self) self->showRebuild(rows, timedOut, true);
                                     });
}

void DLCOptionsViewController::showRebuild(const std::optional<QList<DLCProductViewController*>>& rows, bool timedOut,
                                           bool emptyIsNoProducts) {
  if (!rows || timedOut) return displayStoreUnavailableAlertAndExit();
  if (rows->isEmpty() && emptyIsNoProducts) return displayNoProductsAvailableAndExit();
  updateTableWithProductViewControllers(*rows);
  setDisplaySpinner(false);
}

void DLCOptionsViewController::startProductViewControllerCreation(const std::optional<QString>& code, RowsBlock block) {
  const quint64 storeType = kindTexts(mProductType).storeType;
  QList<std::shared_ptr<StoreProduct>> priced;
  for (const DLCProduct& product : std::as_const(mDlcProducts))
    priced << std::make_shared<StoreProduct>(product.name(), product.partNumber(), product.productDescription(),
                                             storeType);
  // Both answers, then one finish; the store has a time limit.
  struct Wait {
    bool pricesDone = false;
    bool allFailed = true;
    bool inactiveDone = false;
    std::optional<QList<StoreProduct>> inactive;
    bool finished = false;
  };
  auto wait = std::make_shared<Wait>();
  const bool signedIn = !mCustomerInfo.customerGuid.isEmpty();
  wait->inactiveDone = !signedIn;
  QPointer<DLCOptionsViewController> self(this);
  auto maybeFinish = [self, wait, code, priced, block] {
    if (wait->finished || !wait->pricesDone || !wait->inactiveDone) return;
    wait->finished = true;
    if (!self) return;
    if (wait->allFailed) return block(std::nullopt, false);
    self->finishRebuild(code, priced, wait->inactive, block);
  };
  QTimer::singleShot(gRebuildTimeoutMilliseconds, this, [wait, block] {
    if (wait->finished) return;
    wait->finished = true;
    DLOG_ERROR("DLCOptionsViewController - the store did not answer in time");
    block(std::nullopt, true);
  });
  WlcUtil::updatePricesOnProducts(priced, mCustomerInfo, code, unitID(), [wait, maybeFinish](bool, bool allFailed) {
    wait->pricesDone = true;
    wait->allFailed = allFailed;
    maybeFinish();
  });
  if (signedIn) {
    performTypedRequest(
        std::make_shared<WlcInactiveProductsDelegate>(mCustomerInfo),
        [wait, maybeFinish](const std::optional<QList<StoreProduct>>& products, const std::optional<Error>&) {
          wait->inactiveDone = true;
          wait->inactive = products;
          maybeFinish();
        });
  }
}

void DLCOptionsViewController::finishRebuild(const std::optional<QString>& code,
                                             QList<std::shared_ptr<StoreProduct>> priced,
                                             std::optional<QList<StoreProduct>> inactive, RowsBlock block) {
  QList<StoreProduct> products;
  for (const auto& product : priced) products << *product;
  QPointer<DLCOptionsViewController> self(this);
  auto build = [self, code, inactive, block](QList<StoreProduct> kept) {
    if (!self) return;
    const QList<dlc_options::ProductGroup> groups =
        dlc_options::createProductGroups(kept, self->mDlcProducts, self->mStoreProducts);
    self->mStoreProducts = kept;
    const DLCRowContext context{self->mProductType,  self->mCountry,       code,
                                self->mCustomerInfo, self->mNavController, self->mNotificationCenter};
    QList<DLCProductViewController*> rows;
    for (const dlc_options::ProductGroup& group : groups) {
      const QString part = group.first().productInfo().partNumber();
      const bool current = inactive && std::any_of(inactive->begin(), inactive->end(),
                                                   [&](const StoreProduct& p) { return p.partNumber() == part; });
      rows << new DLCProductViewController(group, current, context);
    }
    block(rows, false);
  };
  if (mProductType != kDLCContentKindSafetyCameras && mProductType != kDLCContentKindTraffic) return build(products);
  const quint32 unit = unitID();
  performTypedRequest(
      std::make_shared<GetUnitDLCProductsDelegate>(
          unit, LocaleHelper::underScored(mCustomerInfo.localeCode).value_or(QString())),
      [build, products, unit](const std::optional<DlcProductsResponse>& held, const std::optional<Error>& error) {
        QList<StoreProduct> kept = products;
        if (!held) {
          DLOG_WARN("PurchasedDLCViewController: error trying to get DLC products status for unit id: {}", unit);
          if (error) DLOG_WARN("PurchasedDLCViewController: Error: {}", error->localizedDescription());
        } else {
          kept.removeIf([&](const StoreProduct& product) {
            return std::any_of(held->trafficSubscriptions().begin(), held->trafficSubscriptions().end(),
                               [&](const StoreProduct& t) { return t.partNumber() == product.partNumber(); });
          });
        }
        build(kept);
      });
}

void DLCOptionsViewController::updateTableWithProductViewControllers(QList<DLCProductViewController*> rows) {
  purchase_page::discardRows(mRows);
  mRows = std::move(rows);
  int index = 0;
  for (DLCProductViewController* row : std::as_const(mRows)) {
    row->setParent(mProductsView);
    mTable->insertWidget(index++, row);
    row->show();
  }
  mProductsView->updateGeometry();
  mProductsView->adjustSize();
}

void DLCOptionsViewController::updateDiscountTableState(bool updating) {
  for (DLCProductViewController* row : std::as_const(mRows)) row->setPurchaseButtonEnabled(!updating);
}

void DLCOptionsViewController::updateSignInStateWithITData(const std::optional<ITServicesData>& data) {
  if (data) {
    mCustomerInfo.customerGuid = store_sign_in::customerGuid(*data);
    mCustomerInfo.email = data->email();
    mSignInButton->setText(text("SignOut"));
  } else {
    mCustomerInfo.customerGuid.clear();
    mCustomerInfo.email.clear();
    mSignInButton->setText(text("SignIn"));
  }
}

void DLCOptionsViewController::signInPressed() {
  setDisplaySpinner(true);
  QPointer<DLCOptionsViewController> self(this);
  if (!mCustomerInfo.customerGuid.isEmpty()) {
    mOAuthUtil.deleteItInfoForKey(storeKey(), nullptr);
    updateSignInStateWithITData(std::nullopt);
    return startProductViewControllerCreation(
        mDiscountCodeWidget->discountCode(),
        [self](std::optional<QList<DLCProductViewController*>> rows, bool timedOut) {
          if (self) self->showRebuild(rows, timedOut, true);
        });
  }
  store_sign_in::signInForDevice(this, mDevice, mOAuthUtil, "DLCOptionsVC",
                                 [self](const std::optional<ITServicesData>& data) {
                                   if (!self) return;
                                   if (!data) return self->setDisplaySpinner(false);
                                   self->signedIn(*data);
                                 });
}

void DLCOptionsViewController::signedIn(const ITServicesData& data) {
  QPointer<DLCOptionsViewController> self(this);
  updateSignInStateWithITData(data);
  startProductViewControllerCreation(mDiscountCodeWidget->discountCode(),
                                     [self](std::optional<QList<DLCProductViewController*>> rows, bool timedOut) {
                                       if (self) self->showRebuild(rows, timedOut, false);
                                     });
}

void DLCOptionsViewController::codeAdded(const QString& code, AddedBlock block) {
  updateDiscountTableState(true);
  DLOG_INFO("DLCOptionsViewController - applying discount code {}", maskedDiscountCode(code));
  QPointer<DLCOptionsViewController> self(this);
  startProductViewControllerCreation(code, [self, code, block](std::optional<QList<DLCProductViewController*>> rows,
                                                               bool timedOut) {
    if (self) {
      if (rows) {
        DLOG_INFO("DLCOptionsViewController - successfully added discount code: {}", maskedDiscountCode(code));
        self->updateTableWithProductViewControllers(*rows);
      } else {
        DLOG_INFO("DLCOptionsViewController - network error or invalid discount code: {}", maskedDiscountCode(code));
      }
      self->updateDiscountTableState(false);
    }
    block(rows.has_value(), kDiscountCodeKindDiscount);
    if (self && timedOut) self->displayStoreUnavailableAlertAndExit();
  });
}

void DLCOptionsViewController::discountCodeRemovedWithBlock(RemovedBlock block) {
  updateDiscountTableState(true);
  QPointer<DLCOptionsViewController> self(this);
  startProductViewControllerCreation(std::nullopt,
                                     [self, block](std::optional<QList<DLCProductViewController*>> rows, bool) {
                                       if (self) {
                                         if (rows) {
                                           DLOG_INFO("DLCOptionsViewController - successfully removed discount code");
                                           self->updateTableWithProductViewControllers(*rows);
                                         } else {
                                           DLOG_INFO("WlcOptionsViewController - network error removing discount code");
                                         }
                                         self->updateDiscountTableState(false);
                                       }
                                       block(rows.has_value());
                                       if (self && !rows) self->displayStoreUnavailableAlertAndExit();
                                     });
}

void DLCOptionsViewController::displayStoreUnavailableAlertAndExit() {
  if (mLeaving) return;
  mLeaving = true;
  setDisplaySpinner(false);
  // The page goes once the user has read why.
  DialogRunner::shared().ask(
      AlertSpec{
          QStringLiteral("StoreUnavailableTitle"), QStringLiteral("PleaseTryAgainLater"), {QStringLiteral("OkButton")}},
      this, [this](int) {
        if (mNavController) mNavController->popViewControllerAnimated(true);
      });
}

void DLCOptionsViewController::displayNoProductsAvailableAndExit() {
  if (mLeaving) return;
  mLeaving = true;
  setDisplaySpinner(false);
  DialogRunner::shared().ask(AlertSpec{QStringLiteral("NoProductsAvailable"),
                                       QStringLiteral("NoProductsAvailableBody"),
                                       {QStringLiteral("OkButton")}},
                             this, [this](int) {
                               if (mNavController) mNavController->popViewControllerAnimated(true);
                             });
}

void DLCOptionsViewController::showCoverageButtonPressed() {
  DLOG_INFO("WlcOptionsViewController - Show coverage button clicked.");
  QUrl url(QString::fromLatin1(kSupportSite) + QLatin1Char('/') +
           LocaleHelper::hyphenate(mCustomerInfo.localeCode).value_or(QStringLiteral("en-US")) + QLatin1Char('/'));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("faq"), QString::fromLatin1(kCoverageArticle));
  url.setQuery(query);
  web_links::openWebLink(url);
}

void DLCOptionsViewController::viewTermsAndConditionsPressed() {
  DLOG_INFO("WlcOptionsViewController - View our conditions of use clicked.");
  dashboard_links::open(dashboard_links::kWebOrderStatementKey);
}
