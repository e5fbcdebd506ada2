#pragma once
// The two-step wizard that puts marine content on an SD card in the computer: a chart (built
// and copied by the service's chart install), a chart-subscription update or the bulk marine
// software. Step one is the SD-card selection page, step two the download page, on the wizard's
// own inner page stack under its step indicator. When the job ends the main stack returns to
// the charts page (or the dashboard); a software update first shows its instructions page.
//
// Leaving: Cancel, back and home ask the leave question. Once the download step runs, leaving a
// chart install cancels it at the service; a subscription or software job cannot be cancelled
// there, so it cannot be left until it ends (no back button, no question).

#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/DialogRunner.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/operation/OperationToken.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/marine/MarineSoftwareRecords.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class MarineUpdateSDSelectionViewController;
class NavigationController;
class ServiceClient;

class MarineUpdateWizardViewController : public QWidget,
                                         public WizardDelegate,
                                         public PageStackViewController,
                                         public LeaveGuard,
                                         public ShowsBackButton,
                                         public DisablesHomeButton,
                                         public AnnouncesNavBarWishes {
  Q_OBJECT
  Q_INTERFACES(WizardDelegate)

 public:
  using Kind = marine_pages::MarineJob::Kind;

  MarineUpdateWizardViewController(Chart chart, QList<ChartImage> chartImages, NavigationController& navigation,
                                   BannerBar* banners, ServiceClient& client, ActiveItem& activeItem,
                                   QWidget* parent = nullptr);
  MarineUpdateWizardViewController(DeviceSoftwareUpdateResponse updateResponse, NavigationController& navigation,
                                   BannerBar* banners, ServiceClient& client, ActiveItem& activeItem,
                                   QWidget* parent = nullptr);
  MarineUpdateWizardViewController(ChartSubscription subscription, double downloadSize, quint64 hdSpaceNeeded,
                                   NavigationController& navigation, BannerBar* banners, ServiceClient& client,
                                   ActiveItem& activeItem, QWidget* parent = nullptr);
  ~MarineUpdateWizardViewController() override;

  Kind kind() const;
  const QList<StepDescriptor*>& steps() const { return mSteps; }
  const std::optional<OperationToken>& installToken() const { return mInstallToken; }
  NavigationController* wizardNavigationController() const { return mWizardNavigation.get(); }
  StepIndicatorViewController* stepIndicator() const { return mStepIndicator; }

  // WizardDelegate
  void navigateToNextStep() override;
  void insertAndNavigateToPage(QWidget* page) override;
  void cancelWizard() override;
  void failWizard() override;
  void completeWizard() override;
  bool isFinalStep() const override { return mCurrentStep == int(mSteps.size()) - 1; }
  int currentStep() const override { return mCurrentStep; }
  int totalSteps() const override { return int(mSteps.size()); }
  bool stepsHidden() const override { return mStepsHidden; }
  void setStepsHidden(bool hidden) override { mStepsHidden = hidden; }

  // NavBarAware
  bool disableHomeButton() const override;
  bool showBackButton() const override { return !jobCannotBeLeft(); }
  bool mayLeavePage() override;
  void shouldLeavePage(std::function<void(bool)> decided) override;

  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  // The leave question: `decided` gets true when the user chose to leave (a running chart install
  // is then cancelled).
  void shouldReturnHome(std::function<void(bool)> decided);

 private:
  MarineUpdateWizardViewController(marine_pages::MarineJob job, NavigationController& navigation, BannerBar* banners,
                                   ServiceClient& client, ActiveItem& activeItem, QWidget* parent);
  void setup();
  QWidget* handleSDStep();
  void leave();
  void announceNavBar();
  bool jobCannotBeLeft() const;

  marine_pages::MarineJob mJob;
  NavigationController& mNavigation;
  BannerBar* mBanners;
  ServiceClient& mClient;
  ActiveItem& mActiveItem;
  QList<StepDescriptor*> mSteps;
  QPointer<StepIndicatorViewController> mStepIndicator;
  std::unique_ptr<NavigationController> mWizardNavigation;
  QPointer<MarineUpdateSDSelectionViewController> mCardPage;
  int mCurrentStep = 0;
  std::optional<OperationToken> mInstallToken;
  bool mStepsHidden = false;
  bool mEnded = false;
  // The question before leaving the job, while it is open.
  Question mLeaveQuestion;
};
