#include "client/UI/WLC/WlcProductViewController.h"

#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/TradingTermsWindowController.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

WlcProductViewController::WlcProductViewController(std::shared_ptr<StoreProduct> product, WlcCountry country,
                                                   std::shared_ptr<CustomerAccountInfo> customerInfo,
                                                   NavigationController* navController, BannerBar* notificationCenter,
                                                   bool needsLongButton, QWidget* parent)
    : QWidget(parent),
      mProduct(std::move(product)),
      mCountry(std::move(country)),
      mCustomerInfo(std::move(customerInfo)),
      mNavController(navController),
      mNotificationCenter(notificationCenter),
      mNeedsLongButton(needsLongButton) {
  setObjectName(QStringLiteral("WlcProductViewController"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(margin_set::kProduct);
  auto* texts = new QVBoxLayout;
  mUpdateNameText = pageLabel(QString(), this, "updateNameText", title_level::kSubsection, true);
  texts->addWidget(mUpdateNameText);
  mFormatText = pageLabel(QString(), this, "formatText", 0.0, true);
  texts->addWidget(mFormatText);
  mDescText = pageLabel(QString(), this, "descText", 0.0, true);
  texts->addWidget(mDescText);
  layout->addLayout(texts, 1);
  auto* price = new QVBoxLayout;
  mOldPriceText = oldPriceLabel(this, "oldPriceText");
  price->addWidget(mOldPriceText, 0, Qt::AlignRight);
  mAddCartBtn = new QPushButton(this);
  mAddCartBtn->setObjectName(QStringLiteral("addCartBtn"));
  price->addWidget(mAddCartBtn, 0, Qt::AlignRight);
  mBuyAgain = new LinkButton(QString(), this);
  mBuyAgain->setObjectName(QStringLiteral("buyAgain"));
  price->addWidget(mBuyAgain, 0, Qt::AlignRight);
  price->addStretch(1);
  layout->addLayout(price);

  connect(mAddCartBtn, &QPushButton::clicked, this, &WlcProductViewController::addMapPressed);
  connect(mBuyAgain, &QPushButton::clicked, this, &WlcProductViewController::buyAgain);
  reloadView();
}

void WlcProductViewController::reloadView() {
  if (mNeedsLongButton) mAddCartBtn->setFixedWidth(kLongButtonWidth);
  mUpdateNameText->setText(mProduct->name());
  mFormatText->setText(fillText(QStringLiteral("WlcFormatLabel"), {text("Download")}));
  mDescText->setText(mProduct->productDescription());
  mBuyAgain->setText(text("BuyAgain"));
  if (!mWasPurchased) {
    mAddCartBtn->setText(mProduct->salePriceFormatted());
    mAddCartBtn->setEnabled(mIsButtonEnabled);
    mBuyAgain->hide();
    const bool reduced = mProduct->price() != mProduct->salePrice();
    setOldPrice(mOldPriceText, reduced ? mProduct->priceFormatted() : QString());
    mOldPriceText->setVisible(reduced);
  } else {
    // Bought already: the price button says so and only buying again is offered.
    mAddCartBtn->setText(text("Purchased"));
    mAddCartBtn->setEnabled(false);
    mBuyAgain->show();
    mBuyAgain->setEnabled(mIsButtonEnabled);
    mOldPriceText->hide();
  }
  // Every product's row has them: a screen reader reads which product each buys.
  mAddCartBtn->setAccessibleName(actionOn(mAddCartBtn->text(), mProduct->name()));
  mBuyAgain->setAccessibleName(actionOn(mBuyAgain->text(), mProduct->name()));
}

void WlcProductViewController::setIsButtonEnabled(bool enabled) {
  mIsButtonEnabled = enabled;
  mAddCartBtn->setEnabled(enabled && !mWasPurchased);
  mBuyAgain->setEnabled(enabled);
}

void WlcProductViewController::addMapPressed() {
  if (!mWasPurchased) purchase();
}

void WlcProductViewController::buyAgain() { purchase(); }

void WlcProductViewController::purchase() {
  DLOG_INFO("addMapPressed - add map pressed {}", mProduct->name());
  // The page may rebuild its rows while the terms are open (a price or sign-in answer): a row
  // taken away meanwhile goes no further.
  TradingTermsWindowController::acceptedFor(mCountry.locale, this, [this] { openCheckout(); });
}

void WlcProductViewController::openCheckout() {
  QDialog* checkout =
      doors::open<doors::CheckoutWindow>(window(), {.product = *mProduct,
                                                    .country = mCountry,
                                                    .discountCode = mDiscountCode.value_or(QString()),
                                                    .customerGuid = mCustomerInfo->customerGuid,
                                                    .localeCode = mCustomerInfo->localeCode,
                                                    .email = mCustomerInfo->email,
                                                    .skipPurchasedCheck = mWasPurchased,
                                                    .installType = int(kWlcInstallTypeMap),
                                                    .pageContext = PageContext{mNavController, mNotificationCenter}});
  // The checkout belongs to the window: the purchase goes on while the rows are made again.
  if (checkout) DialogRunner::shared().open(checkout, window());
}
