#include "client/UI/Update/Marine/MarineUpdateWizardViewController.h"

#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Update/Marine/MarineBulkSoftwareUpdateInstructionsViewController.h"
#include "client/UI/Update/Marine/MarineDownloadViewController.h"
#include "client/UI/Update/Marine/MarineUpdateSDSelectionViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/WidgetHelpers.h"
#include "platform/Log.h"

namespace {
const QString kSDSelectionKey = QStringLiteral("SDSelection");
const QString kChartKey = QStringLiteral("Chart");
const QString kSwUpdateKey = QStringLiteral("SwUpdate");
const QString kSubscriptionUpdateKey = QStringLiteral("SubscriptionUpdate");
}  // namespace

MarineUpdateWizardViewController::MarineUpdateWizardViewController(Chart chart, QList<ChartImage> chartImages,
                                                                   NavigationController& navigation, BannerBar* banners,
                                                                   ServiceClient& client, ActiveItem& activeItem,
                                                                   QWidget* parent)
    : MarineUpdateWizardViewController(marine_pages::MarineJob::forChart(std::move(chart), std::move(chartImages)),
                                       navigation, banners, client, activeItem, parent) {}

MarineUpdateWizardViewController::MarineUpdateWizardViewController(DeviceSoftwareUpdateResponse updateResponse,
                                                                   NavigationController& navigation, BannerBar* banners,
                                                                   ServiceClient& client, ActiveItem& activeItem,
                                                                   QWidget* parent)
    : MarineUpdateWizardViewController(marine_pages::MarineJob::forSoftware(std::move(updateResponse)), navigation,
                                       banners, client, activeItem, parent) {}

MarineUpdateWizardViewController::MarineUpdateWizardViewController(ChartSubscription subscription, double downloadSize,
                                                                   quint64 hdSpaceNeeded,
                                                                   NavigationController& navigation, BannerBar* banners,
                                                                   ServiceClient& client, ActiveItem& activeItem,
                                                                   QWidget* parent)
    : MarineUpdateWizardViewController(
          marine_pages::MarineJob::forSubscription(std::move(subscription), downloadSize, hdSpaceNeeded), navigation,
          banners, client, activeItem, parent) {}

MarineUpdateWizardViewController::MarineUpdateWizardViewController(marine_pages::MarineJob job,
                                                                   NavigationController& navigation, BannerBar* banners,
                                                                   ServiceClient& client, ActiveItem& activeItem,
                                                                   QWidget* parent)
    : QWidget(parent),
      mJob(std::move(job)),
      mNavigation(navigation),
      mBanners(banners),
      mClient(client),
      mActiveItem(activeItem) {
  setup();
}

MarineUpdateWizardViewController::~MarineUpdateWizardViewController() = default;

MarineUpdateWizardViewController::Kind MarineUpdateWizardViewController::kind() const { return mJob.kind(); }

void MarineUpdateWizardViewController::setup() {
  setObjectName(QStringLiteral("MarineUpdateWizardViewController"));
  const wizard_frame::Frame frame = wizard_frame::layOutFrame(this);
  const QString second = kind() == Kind::Software       ? kSwUpdateKey
                         : kind() == Kind::Subscription ? kSubscriptionUpdateKey
                                                        : kChartKey;
  mSteps = {new StepDescriptor(localizedString(QStringLiteral("SDCard")), kSDSelectionKey, {}, this),
            new StepDescriptor(localizedString(QStringLiteral("Download")), second, {}, this)};
  mStepIndicator = new StepIndicatorViewController(mSteps);
  setAndPinSubview(frame.stepBar, mStepIndicator);

  mWizardNavigation = std::make_unique<NavigationController>(QRect(QPoint(0, 0), frame.content->size()));
  mCardPage = new MarineUpdateSDSelectionViewController(mJob, this, mNavigation, mBanners, mClient, mActiveItem);
  mWizardNavigation->setRootViewController(mCardPage, false);
  setAndPinSubview(frame.content, mWizardNavigation->view());
  connect(mWizardNavigation.get(), &PageStackController::viewControllerToBeDisplayedChanged, this,
          [this] { announceNavBar(); });
  mStepIndicator->begin();
}

void MarineUpdateWizardViewController::announceNavBar() {
  navBarWishChanged(NavBarPart::kHomeDisabled);
  navBarWishChanged(NavBarPart::kBackButton);
}

bool MarineUpdateWizardViewController::disableHomeButton() const {
  return wizard_frame::visiblePageDisablesHome(mWizardNavigation.get());
}

bool MarineUpdateWizardViewController::jobCannotBeLeft() const {
  // The service cancels chart installs only.
  return mInstallToken && kind() != Kind::Chart && !mEnded;
}

void MarineUpdateWizardViewController::navigateToNextStep() {
  if (mCurrentStep < 0 || mCurrentStep >= mSteps.size()) return;
  const QString key = mSteps.at(mCurrentStep)->stepKey();
  QWidget* next = nullptr;
  if (key == kSDSelectionKey) {
    next = handleSDStep();
  } else if (key == kChartKey) {
    mStepIndicator->end();
    mEnded = true;
    marine_pages::returnToChartsOrDashboard(mNavigation);
  } else if (key == kSwUpdateKey || key == kSubscriptionUpdateKey) {
    mStepIndicator->end();
    mEnded = true;
    mNavigation.popToHome(true);
  }
  if (!next) return;
  ++mCurrentStep;
  mWizardNavigation->pushViewController(next, true);
  announceNavBar();
  mStepIndicator->advanceToStepWithKey(mSteps.at(mCurrentStep)->stepKey());
}

QWidget* MarineUpdateWizardViewController::handleSDStep() {
  if (!mCardPage) return nullptr;
  const DeviceOpProgress progress = mCardPage->installProgress();
  mInstallToken = progress.token();
  return new MarineDownloadViewController(this, progress, mBanners, mClient, mActiveItem);
}

void MarineUpdateWizardViewController::insertAndNavigateToPage(QWidget* page) {
  if (!page) return;
  mWizardNavigation->pushViewController(page, true);
  announceNavBar();
}

void MarineUpdateWizardViewController::shouldReturnHome(std::function<void(bool)> decided) {
  if (jobCannotBeLeft()) return decided(false);
  // Before anything started there is nothing to cancel and nothing to ask.
  if (!mInstallToken && !(mCardPage && mCardPage->hasStarted())) return decided(true);
  mLeaveQuestion.end();
  mLeaveQuestion = wizard_frame::confirmLeavingRun(this, [this, decided = std::move(decided)](bool leave) {
    if (leave && mInstallToken && !mEnded) {
      if (IPCServiceProtocol* service = mClient.service()) service->cancelMarineInstall(*mInstallToken);
    }
    decided(leave);
  });
}

bool MarineUpdateWizardViewController::mayLeavePage() { return mEnded; }

void MarineUpdateWizardViewController::shouldLeavePage(std::function<void(bool)> decided) {
  if (mEnded) return decided(true);
  shouldReturnHome(std::move(decided));
}

void MarineUpdateWizardViewController::cancelWizard() {
  shouldReturnHome([this](bool leave) {
    if (leave) this->leave();
  });
}

void MarineUpdateWizardViewController::failWizard() { leave(); }

void MarineUpdateWizardViewController::leave() {
  mEnded = true;
  mLeaveQuestion.end();
  marine_pages::returnToChartsOrDashboard(mNavigation);
}

void MarineUpdateWizardViewController::completeWizard() {
  mEnded = true;
  announceNavBar();
  if (kind() == Kind::Software) {
    mNavigation.pushViewController(new MarineBulkSoftwareUpdateInstructionsViewController(mNavigation, mBanners), true);
    return;
  }
  // The job's word stands above the account banners the charts page posts again on its return.
  if (kind() == Kind::Subscription)
    marine_pages::postCardJobBanner(mBanners, localizedString(QStringLiteral("SubscriptionUpdateSuccess")),
                                    kBannerDisplaySuccess);
  marine_pages::returnToChartsOrDashboard(mNavigation);
}

void MarineUpdateWizardViewController::viewWillDisappear(bool animated) {
  wizard_frame::passDisappearance(mWizardNavigation.get(), false, animated);
}

void MarineUpdateWizardViewController::viewDidDisappear(bool animated) {
  wizard_frame::passDisappearance(mWizardNavigation.get(), true, animated);
}
