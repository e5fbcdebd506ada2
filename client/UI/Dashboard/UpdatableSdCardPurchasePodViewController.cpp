#include "client/UI/Dashboard/UpdatableSdCardPurchasePodViewController.h"

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "client/UI/Shared/Doors/DashboardDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

UpdatableSdCardPurchasePodViewController::UpdatableSdCardPurchasePodViewController(
    DashboardViewController* dashboard, ServiceClient& client, NavigationController& navController,
    BannerBar& notificationCenter, UpdateCheckHelper& updateCheckHelper, DodozeUpdatableSdCard card,
    ActiveItem& activeItem)
    : SdCardCheckPod(kSdCardPurchasePodName, kPodTypePurchase, dashboard, client, navController, notificationCenter,
                     updateCheckHelper, std::move(card), activeItem) {
  addContainer();
  mPaidUpdateView = new QWidget(mContainerView);
  mPaidUpdateView->setObjectName(QStringLiteral("paidUpdateAvailableView"));
  auto* paid = new QVBoxLayout(mPaidUpdateView);
  paid->addWidget(
      pageLabel(text("ApplicationUpdateDialogTitle"), mPaidUpdateView, "updateAvailableHeader", title_level::kDialog));
  mSeeDetailsButton = new QPushButton(localizedString(QStringLiteral("See Details")), mPaidUpdateView);
  mSeeDetailsButton->setObjectName(QStringLiteral("seeDetailsButton"));
  mVersionValue = sd_card_maps::addVersionRow(paid, mPaidUpdateView, mSeeDetailsButton);

  setViews({mPaidUpdateView});
  connect(mSeeDetailsButton, &QPushButton::clicked, this,
          &UpdatableSdCardPurchasePodViewController::seeDetailsButtonClick);
}

QWidget* UpdatableSdCardPurchasePodViewController::shownView() const {
  return mContainerView->isHidden() ? nullptr : mContainerView->currentWidget();
}

void UpdatableSdCardPurchasePodViewController::viewWillAppear(bool) {
  mListening.start();
  mIsCheckingForUpdates = false;
  mIsStillChecking = true;
  mUpdateCheckHelper.startCheckingForUpdates();
  if (IPCServiceProtocol* service = mClient.service())
    service->checkUpdatesForDodozeSdCard(mSdCard.uniqueCardId(), mSdCard.customerGuid());
  mIsCheckingForUpdates = true;
  mContainerView->show();
  mContainerView->setCurrentWidget(mCheckingView);
}

void UpdatableSdCardPurchasePodViewController::dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) {
  // Only the answer this pod waits for, for its own card; a failed query's answer names no card.
  if (!mIsCheckingForUpdates) return;
  const bool failed = response.uniqueCardId().isEmpty();
  if (!failed && response.uniqueCardId() != mSdCard.uniqueCardId()) return;
  if (!failed && response.maps() && !response.maps()->isEmpty()) mSdCardMapUpdate = response.maps()->first();
  mIsCheckingForUpdates = false;
  mIsStillChecking = false;
  if (failed) {
    sd_card_maps::showServerErrorAlert(window());
    mNavController.popViewControllerAnimated(true);
  }
  setupPod();
}

void UpdatableSdCardPurchasePodViewController::setupPod() {
  if (!mSdCardMapUpdate) {
    mContainerView->hide();
    return;
  }
  const PurchasableSdCardUpdate& paid = mSdCardMapUpdate->purchasableUpdate();
  // A map without a part number to buy leaves the checking view as it was.
  if (paid.partNumber().isEmpty()) return;
  mVersionValue->setText(
      QStringLiteral("%1.%2").arg(paid.releaseInfo().majorVersion()).arg(paid.releaseInfo().minorVersion()));
  mContainerView->setCurrentWidget(mPaidUpdateView);
}

void UpdatableSdCardPurchasePodViewController::seeDetailsButtonClick() { mRegistration.start(); }

void UpdatableSdCardPurchasePodViewController::registeredStep() {
  if (!sd_card_maps::fitsOnCard(mSdCardMapUpdate, mSdCard.uniqueCardId(), mClient, this)) return;
  QWidget* page = doors::open<doors::SdCardMapPurchasePage>(
      PageContext{&mNavController, &mNotificationCenter},
      {.sdCard = mSdCard, .sdCardMap = mSdCardMapUpdate.value_or(SdCardMap())});
  if (page) mNavController.pushViewController(page, true);
}
