#include "client/UI/Dashboard/UpdatableSdCardQueuePodViewController.h"

#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/UpdatableSdCardMapOptionsViewController.h"
#include "client/UI/Dashboard/UpdateCheckHelper.h"
#include "client/UI/Dashboard/Updates/SdCardMapActions.h"
#include "client/UI/Dashboard/Updates/UpdatableSdViewDetailsViewController.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A link draws as one (link colours, the pointing hand): a flat button drew its title as plain text.
QPushButton* button(const QString& title, QWidget* parent, const char* name, bool link = false) {
  QPushButton* b = link ? new LinkButton(title, parent) : new QPushButton(title, parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

}  // namespace

UpdatableSdCardQueuePodViewController::UpdatableSdCardQueuePodViewController(
    DashboardViewController* dashboard, ServiceClient& client, NavigationController& navController,
    BannerBar& notificationCenter, UpdateCheckHelper& updateCheckHelper, DodozeUpdatableSdCard card,
    ActiveItem& activeItem)
    : SdCardCheckPod(kSdCardQueuePodName, kPodTypeUpdate, dashboard, client, navController, notificationCenter,
                     updateCheckHelper, std::move(card), activeItem) {
  QVBoxLayout* layout = podLayout();
  auto* top = new QHBoxLayout;
  QLabel* name =
      pageLabel(mSdCard.displayName(), this, "cardName", title_level::kDialog);  // the map web service's name
  top->addWidget(name, 1);
  mRefreshButton = button(text("CheckForUpdates"), this, "refreshButton", true);
  top->addWidget(mRefreshButton);
  layout->addLayout(top);
  mLastCheckLabel = pageLabel(mUpdateCheckHelper.formattedLastCheckTime(), this, "lastUpdateCheckLabel");
  layout->addWidget(mLastCheckLabel);
  addContainer();

  mFreeUpdateView = new QWidget(mContainerView);
  mFreeUpdateView->setObjectName(QStringLiteral("freeUpdateAvailableView"));
  auto* free = new QVBoxLayout(mFreeUpdateView);
  free->addWidget(
      pageLabel(text("OneUpdateAvailable"), mFreeUpdateView, "updateAvailableHeader", title_level::kDialog));
  mFreeVersionValue = sd_card_maps::addVersionRow(free, mFreeUpdateView);
  mInstallTimeField = pageLabel({}, mFreeUpdateView, "estimatedInstallTime");
  free->addWidget(mInstallTimeField);
  auto* freeButtons = new QHBoxLayout;
  mViewDetailsButton = button(text("UpdateDetails"), mFreeUpdateView, "viewDetailsButton", true);
  mInstallButton = button(text("Install"), mFreeUpdateView, "installButton");
  freeButtons->addWidget(mViewDetailsButton);
  freeButtons->addStretch(1);
  freeButtons->addWidget(mInstallButton);
  free->addLayout(freeButtons);

  mNoUpdateView = new QWidget(mContainerView);
  mNoUpdateView->setObjectName(QStringLiteral("noUpdateAvailableView"));
  auto* none = new QVBoxLayout(mNoUpdateView);
  none->addWidget(pageLabel(text("SdCardUpToDate"), mNoUpdateView, "upToDateLabel", title_level::kDialog));
  mVersionValue = sd_card_maps::addVersionRow(none, mNoUpdateView);
  mMapDetailsButton = button(text("InstalledMapDetails"), mNoUpdateView, "mapDetailsButton", true);
  none->addWidget(mMapDetailsButton, 0, Qt::AlignLeft);

  setViews({mFreeUpdateView, mNoUpdateView});

  connect(mRefreshButton, &QPushButton::clicked, this,
          &UpdatableSdCardQueuePodViewController::checkForUpdatesButtonClick);
  connect(mInstallButton, &QPushButton::clicked, this, &UpdatableSdCardQueuePodViewController::installButtonClick);
  connect(mViewDetailsButton, &QPushButton::clicked, this,
          &UpdatableSdCardQueuePodViewController::viewDetailsButtonClick);
  connect(mMapDetailsButton, &QPushButton::clicked, this,
          &UpdatableSdCardQueuePodViewController::mapDetailsButtonClick);
  connect(&mUpdateCheckHelper, &UpdateCheckHelper::formattedLastCheckTimeChanged, mLastCheckLabel, &QLabel::setText);
}

QWidget* UpdatableSdCardQueuePodViewController::shownView() const { return mContainerView->currentWidget(); }

void UpdatableSdCardQueuePodViewController::viewWillAppear(bool) {
  mListening.start();
  mIsStillChecking = true;
  mEnableMapDetails = true;
  mSdCardMapUpdate.reset();
  mSdCardMapReinstall.reset();
  startChecks();
}

void UpdatableSdCardQueuePodViewController::startChecks() {
  // Both flags go up before the first query is sent: the IPC client hands callbacks over also
  // while a call waits for its reply, so the reinstall answer can come while the update query
  // still waits for the service to take it.
  mIsCheckingForUpdates = true;
  mIsCheckingForReinstalls = true;
  mIsStillChecking = true;
  mFailureShown = false;
  mContainerView->setCurrentWidget(mCheckingView);
  mUpdateCheckHelper.startCheckingForUpdates();
  if (IPCServiceProtocol* service = mClient.service()) {
    service->checkReinstallForDodozeSdCard(mSdCard.uniqueCardId());
    service->checkUpdatesForDodozeSdCard(mSdCard.uniqueCardId(), mSdCard.customerGuid());
  }
}

void UpdatableSdCardQueuePodViewController::checkForUpdatesButtonClick() {
  if (mIsCheckingForUpdates) return;
  if (DashboardViewController* board = dashboard()) board->hideSdCardPurchasePod();
  // The maps known so far stay until new answers replace them.
  startChecks();
}

bool UpdatableSdCardQueuePodViewController::isForThisCard(const SdCardUpdateResponse& response) const {
  if (response.uniqueCardId().isEmpty()) return !response.maps().has_value();
  return response.uniqueCardId() == mSdCard.uniqueCardId();
}

void UpdatableSdCardQueuePodViewController::dodozeSdCardUpdatesAvailable(const SdCardUpdateResponse& response) {
  if (!mIsCheckingForUpdates || !isForThisCard(response)) return;
  answered(response, mSdCardMapUpdate, mIsCheckingForUpdates);
}

void UpdatableSdCardQueuePodViewController::dodozeSdCardReinstallAvailable(const SdCardUpdateResponse& response) {
  if (!mIsCheckingForReinstalls || !isForThisCard(response)) return;
  answered(response, mSdCardMapReinstall, mIsCheckingForReinstalls);
}

void UpdatableSdCardQueuePodViewController::answered(const SdCardUpdateResponse& response,
                                                     std::optional<SdCardMap>& slot, bool& checking) {
  checking = false;
  if (response.uniqueCardId().isEmpty()) {
    // The service could not ask the map web service. One alert and one step back for the
    // check, even when both of its queries failed.
    if (!mFailureShown) {
      mFailureShown = true;
      sd_card_maps::showServerErrorAlert(window());
      mNavController.popViewControllerAnimated(true);
    }
  } else if (response.maps() && !response.maps()->isEmpty()) {
    slot = response.maps()->first();
  }
  if (mIsCheckingForReinstalls || mIsCheckingForUpdates) return;
  mIsStillChecking = false;
  mUpdateCheckHelper.stopCheckingForUpdates();
  setupPod();
}

void UpdatableSdCardQueuePodViewController::setupPod() {
  mEnableMapDetails = mSdCardMapReinstall.has_value();
  mMapDetailsButton->setVisible(mEnableMapDetails);
  if (mSdCardMapUpdate) {
    mFreeVersionValue->setText(mSdCardMapUpdate->displayVersion());
    mVersionValue->setText(mSdCardMapUpdate->displayVersion());
    mEstimatedInstallTime =
        fillText(QStringLiteral("EstimatedInstallTime"),
                 {UpdateUtilities::stringForTimeInterval(
                     sd_card_maps::installSeconds(sd_card_maps::contentSize(mSdCardMapUpdate), mClient), false)});
    mInstallTimeField->setText(mEstimatedInstallTime);
    // A paid update is the purchase pod's to offer.
    const bool paid = !mSdCardMapUpdate->purchasableUpdate().partNumber().isEmpty();
    mContainerView->setCurrentWidget(paid ? mNoUpdateView : mFreeUpdateView);
    return;
  }
  mVersionValue->setText(mSdCardMapReinstall ? mSdCardMapReinstall->displayVersion() : QString());
  mContainerView->setCurrentWidget(mNoUpdateView);
}

void UpdatableSdCardQueuePodViewController::installButtonClick() { mRegistration.start(); }

void UpdatableSdCardQueuePodViewController::registeredStep() {
  if (!sd_card_maps::fitsOnCard(mSdCardMapUpdate, mSdCard.uniqueCardId(), mClient, this)) return;
  QPointer<UpdatableSdCardQueuePodViewController> self(this);
  sd_card_maps::openIntroPage(mSdCardMapUpdate.value_or(SdCardMap()), mNavController, mNotificationCenter, mClient,
                              [self](bool pushed) {
                                if (self && !pushed) self->mRegistration.clear();
                              });
}

void UpdatableSdCardQueuePodViewController::viewDetailsButtonClick() {
  if (!mSdCardMapUpdate) return;
  mNavController.pushViewController(
      new UpdatableSdViewDetailsViewController(*mSdCardMapUpdate, mClient, mNavController, mNotificationCenter), true);
}

void UpdatableSdCardQueuePodViewController::mapDetailsButtonClick() {
  if (!mSdCardMapReinstall) return;
  mNavController.pushViewController(
      new UpdatableSdCardMapOptionsViewController(*mSdCardMapReinstall, mNavController, mNotificationCenter, mClient),
      true);
}
