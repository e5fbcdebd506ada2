#include "client/UI/DLC/DLCProductViewController.h"

#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/TradingTermsWindowController.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QVBoxLayout>

DLCProductViewController::DLCProductViewController(QList<PurchasableProduct> products, bool hasCurrentSubscription,
                                                   DLCRowContext context, QWidget* parent)
    : QWidget(parent),
      mProducts(std::move(products)),
      mHasCurrentSubscription(hasCurrentSubscription),
      mContext(std::move(context)) {
  setObjectName(QStringLiteral("DLCProductViewController"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(margin_set::kProduct);
  auto* texts = new QVBoxLayout;
  mHeader = pageLabel(mProducts.isEmpty() ? QString() : mProducts.first().name(), this, "header",
                      title_level::kSubsection, true);
  texts->addWidget(mHeader);
  mSingleItemLabel = pageLabel(QString(), this, "singleItemLabel", 0.0, true);
  texts->addWidget(mSingleItemLabel);
  mMatrixView = new QWidget(this);
  mMatrixView->setObjectName(QStringLiteral("matrixView"));
  texts->addWidget(mMatrixView);
  layout->addLayout(texts, 1);

  auto* buttonContainerView = new QWidget(this);
  buttonContainerView->setObjectName(QStringLiteral("buttonContainerView"));
  auto* purchaseView = new QVBoxLayout(buttonContainerView);
  purchaseView->setContentsMargins(0, 0, 0, 0);
  mOldPrice = oldPriceLabel(buttonContainerView, "oldPrice");
  purchaseView->addWidget(mOldPrice, 0, Qt::AlignRight);
  mPurchaseButton = new QPushButton(buttonContainerView);
  mPurchaseButton->setObjectName(QStringLiteral("purchaseButton"));
  mPurchaseButton->setMinimumWidth(110);
  purchaseView->addWidget(mPurchaseButton, 0, Qt::AlignRight);
  mBuyAgainButton = new LinkButton(text("BuyAgain"), buttonContainerView);
  mBuyAgainButton->setObjectName(QStringLiteral("buyAgainButton"));
  purchaseView->addWidget(mBuyAgainButton, 0, Qt::AlignRight);
  purchaseView->addStretch(1);
  layout->addWidget(buttonContainerView, 0, Qt::AlignTop);

  // Traffic is bought once per device: no buying again.
  mBuyAgainButton->setVisible(mContext.productType != kDLCContentKindTraffic);
  if (mProducts.size() < 2) {
    mSingleItemLabel->setText(mProducts.isEmpty() ? QString() : mProducts.first().subscriptionDescription());
    mMatrixView->hide();
  } else {
    mSingleItemLabel->hide();
    mMatrixView->setFixedSize(kRadioWidth, kRadioRowHeight * int(mProducts.size()));
    auto* matrix = new QVBoxLayout(mMatrixView);
    matrix->setContentsMargins(0, 0, 0, 0);
    matrix->setSpacing(0);
    mRadioGroup = new QButtonGroup(this);
    mRadioGroup->setExclusive(true);
    for (int i = 0; i < mProducts.size(); ++i) {
      auto* cell = new QRadioButton(mProducts.at(i).subscriptionDescription(), mMatrixView);
      cell->setObjectName(QStringLiteral("option%1").arg(i));
      cell->setFixedHeight(kRadioRowHeight);
      matrix->addWidget(cell);
      mRadioGroup->addButton(cell, i);
    }
    mRadioGroup->button(0)->setChecked(true);
    connect(mRadioGroup, &QButtonGroup::idClicked, this, &DLCProductViewController::radioButtonPressed);
  }
  connect(mPurchaseButton, &QPushButton::clicked, this, &DLCProductViewController::purchaseButtonPressed);
  connect(mBuyAgainButton, &QPushButton::clicked, this, &DLCProductViewController::buyAgainButtonPressed);
  updatePrices();
}

QList<QAbstractButton*> DLCProductViewController::radioButtons() const {
  return mRadioGroup ? mRadioGroup->buttons() : QList<QAbstractButton*>();
}

void DLCProductViewController::setPurchaseButtonEnabled(bool enabled) {
  mPurchaseButtonEnabled = enabled;
  mPurchaseButton->setEnabled(enabled);
  mBuyAgainButton->setEnabled(enabled);
}

void DLCProductViewController::radioButtonPressed(int index) {
  if (index < 0 || index >= mProducts.size() || index == mSelected) return;
  mSelected = index;
  if (mRadioGroup && mRadioGroup->button(index)) mRadioGroup->button(index)->setChecked(true);
  updatePrices();
}

void DLCProductViewController::updatePrices() {
  if (mProducts.isEmpty()) return;
  const PurchasableProduct& option = selectedProduct();
  const StoreProduct& store = option.productInfo();
  // Every product's row has them: a screen reader reads which product each acts on.
  const auto nameButtons = qScopeGuard([this, &option] {
    mPurchaseButton->setAccessibleName(actionOn(mPurchaseButton->text(), option.name()));
    mBuyAgainButton->setAccessibleName(actionOn(mBuyAgainButton->text(), option.name()));
  });
  if (option.trial() || store.price() == 0) {
    mPurchaseButton->setText(text("Install"));
    mOldPrice->hide();
    return;
  }
  mPurchaseButton->setText(store.salePriceFormatted());
  if (store.price() == store.salePrice()) {
    mOldPrice->hide();
  } else {
    setOldPrice(mOldPrice, store.priceFormatted());
    mOldPrice->show();
  }
}

void DLCProductViewController::purchaseButtonPressed() {
  if (mProducts.isEmpty()) return;
  DLOG_INFO("DLCProductViewController - purchaseButtonPressed {}", selectedProduct().name());
  if (mHasCurrentSubscription) {
    DialogRunner::shared().ask(AlertSpec{QStringLiteral("DeviceSubscriptionAlreadyExistsHeading"),
                                         QStringLiteral("DeviceSubscriptionExistsMessage"),
                                         {QStringLiteral("OkButton")}},
                               this);
    return;
  }
  buyProductWithSkipPurchasedCheck(false);
}

void DLCProductViewController::buyAgainButtonPressed() {
  if (mProducts.isEmpty()) return;
  DLOG_INFO("DLCProductViewController - buyAgainButtonPressed {}", selectedProduct().name());
  buyProductWithSkipPurchasedCheck(true);
}

void DLCProductViewController::buyProductWithSkipPurchasedCheck(bool skip) {
  // The page may rebuild its rows while the terms are open (a price or sign-in answer): a row
  // taken away meanwhile goes no further.
  TradingTermsWindowController::acceptedFor(mContext.country.locale, this, [this, skip] { openCheckout(skip); });
}

void DLCProductViewController::openCheckout(bool skip) {
  const CustomerAccountInfo& customer = mContext.customerInfo;
  QDialog* checkout = doors::open<doors::CheckoutWindow>(
      window(), {.product = selectedProduct().productInfo(),
                 .country = mContext.country,
                 .discountCode = mContext.discountCode.value_or(QString()),
                 .customerGuid = customer.customerGuid,
                 .localeCode = customer.localeCode,
                 .email = customer.email,
                 .skipPurchasedCheck = skip,
                 .installType = int(mContext.productType == kDLCContentKindSafetyCameras ? kDLCInstallTypeSafetyCameras
                                                                                         : kDLCInstallTypeContent),
                 .pageContext = PageContext{mContext.navController, mContext.notificationCenter}});
  // The checkout belongs to the window: the purchase goes on while the rows are made again.
  if (checkout) DialogRunner::shared().open(checkout, window());
}
