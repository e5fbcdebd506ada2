#pragma once
// The intro page and the wizard of a web install: content a content source offers through a
// web manifest, or content bought from the maker's web shop. The intro page lists what will be
// installed, how large it is and about how long it takes; Continue starts the run on a new
// client operation queue and opens the wizard, whose fixed steps follow it: the device's
// software when the run has some, preparing the content (with the destination pages the prepare
// page meets) and installing it. The prepare and installing pages are
// "PrepareWebInstallViewController" and "InstallingWebContentViewController" of the page
// factory; the software page is "SoftwareUpdateViewController". While a page of the run shows that
// locks Home and has no Cancel of its own, the wizard offers Cancel Update (and Escape), which asks
// before it leaves: the user always has a way out of the run.

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Update/UpdateWizardViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/Util/DialogRunner.h"
#include "client/external/PageStackController/PageStackController.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class BannerBar;
class NavigationController;
class OperationQueueProxy;
class QLabel;
class QPushButton;
class ServiceClient;
class StepDescriptor;
class StepIndicatorViewController;

namespace web_install {
// "• point", the points apart by an empty line.
QString formatSteps(const QStringList& points);
// The sizes of every content item of the request's content updates and of every download of
// its bought content, in bytes.
quint64 requestSize(const UpdateRequest& request);
// "InstallationEstimationHours" when the estimate is above an hour, else
// "InstallationEstimationMinutes" (also when a rate is unknown).
QString timeEstimateKey(quint64 size, double downloadRate, double transferRate);
// The source's name for the contact button: at most 24 characters, a longer one cut, trimmed and
// followed by "...".
QString shortSourceName(const QString& name);
}  // namespace web_install

class WebInstallIntroViewController : public QWidget, public PageStackViewController {
  Q_OBJECT

 public:
  // `device` null: the active item's device.
  WebInstallIntroViewController(UpdateRequest request, QString contentName, NavigationController& navController,
                                BannerBar& notificationCenter, ServiceClient& client, ClientDevicePtr device = nullptr,
                                QWidget* parent = nullptr);

  QLabel* infoText() const { return mInfoText; }
  QPushButton* continueButton() const { return mContinueButton; }

  void continuePressed();
  void cancelPressed();

 private:
  UpdateRequest mRequest;
  QString mContentName;
  NavigationController& mNavController;
  BannerBar& mNotificationCenter;
  ServiceClient& mClient;
  ClientDevicePtr mDevice;
  QLabel* mInfoText = nullptr;
  QPushButton* mContinueButton = nullptr;
};

class WebInstallWizardViewController : public QWidget,
                                       public WizardDelegate,
                                       public PageStackViewController,
                                       public HomeGuard,
                                       public DisablesHomeButton,
                                       public AnnouncesNavBarWishes {
  Q_OBJECT
  Q_INTERFACES(WizardDelegate)

 public:
  // `device` null: the active item's device.
  WebInstallWizardViewController(UpdateRequest request, QString contentName, NavigationController& navController,
                                 BannerBar& notificationCenter, std::shared_ptr<OperationQueueProxy> queueProxy,
                                 ServiceClient& client, ClientDevicePtr device = nullptr, QWidget* parent = nullptr);
  ~WebInstallWizardViewController() override;

  // WizardDelegate
  void navigateToNextStep() override;
  void insertAndNavigateToPage(QWidget* page) override;
  void cancelWizard() override;
  bool isFinalStep() const override;
  int currentStep() const override { return mCurrentWizardStep; }
  int totalSteps() const override { return int(mSteps.size()); }
  bool stepsHidden() const override { return mStepsHidden; }
  void setStepsHidden(bool hidden) override;
  void completeWizard() override { exitWizard(); }
  // A prepare or installing page's operation failed.
  void failWizard();

  // The navigation bar's questions.
  bool disableHomeButton() const override;
  // Never left silently: the web install agent sees no way home while the wizard shows.
  bool mayReturnHome() override { return false; }
  void shouldReturnHomeDisplayingAlert(std::function<void(bool)> decided) override;

  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  QStringList stepKeys() const;
  NavigationController* wizardNavigationController() const { return mWizardNavigation.get(); }

 private:
  QList<OperationToken> softwareTokens() const;
  template <typename Door>
  QWidget* stepPage(typename Door::Args args = {});
  QWidget* prepareVC();
  void exitWizard();
  quint32 unitID() const;
  // Cancel Update: leaves the run once the user confirms, as Home asks (its pages lock Home).
  void cancelRun();
  // Cancel Update shows while a page of the run that locks Home and has no Cancel of its own shows;
  // the navigation bar hears of Home's state.
  void announceHomeButton();

  UpdateRequest mRequest;
  QString mContentName;
  NavigationController& mMainNavigation;
  BannerBar& mNotificationCenter;
  std::shared_ptr<OperationQueueProxy> mQueueProxy;
  ServiceClient& mClient;
  ClientDevicePtr mDevice;
  QList<WizardStep> mSteps;
  QList<StepDescriptor*> mDescriptors;
  int mCurrentWizardStep = 0;
  bool mStepsHidden = false;
  // The question before leaving the run, while it is open.
  Question mLeaveQuestion;
  std::unique_ptr<NavigationController> mWizardNavigation;
  StepIndicatorViewController* mStepIndicator = nullptr;
  QWidget* mIndicatorArea = nullptr;
  QPushButton* mRunCancel = nullptr;
  bool mLeft = false;
};
