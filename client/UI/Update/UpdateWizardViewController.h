#pragma once
// The page that carries out one update run after the intro page's Continue. The client
// operation queue has started every operation already; the wizard turns its tokens into steps
// (each a group of pages), shows the step indicator above its own page stack, moves through the
// pages as each reports it is done, lets pages insert extra pages, and at the end returns to the
// dashboard with a result banner and one fresh update check. StepWizard below is the frame it
// shares with the regional-map wizard.

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "client/UI/Shared/WizardFrame.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/DialogRunner.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/device/ClientDevice.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class BannerBar;
class NavigationController;
class QPushButton;
class ServiceClient;
class StepDescriptor;

// What the update wizard and the regional-map wizard share: the frame, the run's steps and the
// stack that shows their pages, moving on through them to the run's end (finishRun), the home
// button the shown page asks for, and the pages never shown going with the wizard.
class StepWizard : public QWidget,
                   public WizardDelegate,
                   public PageStackViewController,
                   public DisablesHomeButton,
                   public AnnouncesNavBarWishes {
  Q_OBJECT
  Q_INTERFACES(WizardDelegate)

 public:
  ~StepWizard() override;

  // WizardDelegate; the install-option pages reach their wizard through it.
  Q_INVOKABLE void navigateToNextStep() override;
  Q_INVOKABLE void insertAndNavigateToPage(QWidget* page) override { pushNextStep(page); }
  bool isFinalStep() const override { return mRun.isFinal(); }
  Q_INVOKABLE int currentStep() const override { return mRun.step; }
  Q_INVOKABLE int totalSteps() const override { return int(mRun.steps.size()); }
  bool stepsHidden() const override { return mRun.barHidden; }
  void setStepsHidden(bool hidden) override { mRun.setBarHidden(this, hidden); }

  // The navigation bar's question.
  bool disableHomeButton() const override;

  // PageStackViewController: passed on to the visible page of the wizard's stack.
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  const QList<WizardStep>& steps() const { return mRun.steps; }
  int currentSubStep() const { return mRun.subStep; }
  NavigationController* wizardNavigationController() const { return mWizardNavigation.get(); }
  StepIndicatorViewController* stepIndicator() const { return mRun.indicator; }
  // Whether the run has ended (finished or cancelled).
  bool hasEnded() const { return mFinished; }

 protected:
  // Lays out the frame; the wizard then sets up its steps and shows them (showSteps).
  StepWizard(NavigationController& mainNavigation, BannerBar& notificationCenter,
             std::shared_ptr<OperationQueueProxy> queueProxy, ServiceClient& ipcClient, ClientDevicePtr device,
             QWidget* parent);
  // The step bar for the run's steps and a fresh stack showing the page the run stands at.
  void showSteps();
  void pushNextStep(QWidget* page);
  // Tells the navigation bar whether the page shown locks the Home button, and shows the run's
  // Cancel while it does.
  void announceHomeButton();
  // The run's Cancel (and Escape): the wizard's question before leaving, then the dashboard.
  void cancelRun();
  // The run has ended (finished or cancelled): a question about leaving it closes.
  void runEnded();
  // Another run of the same device going on below this one on the main stack (this run's start
  // was refused because that one runs), or null.
  QWidget* runningRunBelow() const;
  // After the final page: the banner, the update check and the way back.
  virtual void finishRun() = 0;

  NavigationController& mMainNavigation;
  BannerBar& mNotificationCenter;
  std::shared_ptr<OperationQueueProxy> mQueueProxy;
  ServiceClient& mClient;
  ClientDevicePtr mDevice;
  WizardStepRun mRun;
  std::unique_ptr<NavigationController> mWizardNavigation;
  QPushButton* mRunCancel = nullptr;
  bool mFinished = false;
  // The question before leaving the run, while it is open.
  Question mLeaveQuestion;
};

class UpdateWizardViewController : public StepWizard, public HomeGuard {
  Q_OBJECT

 public:
  // The bits of the operation types the wizard tells apart.
  static constexpr quint64 kSoftware = 0x1;
  static constexpr quint64 kRequiredSoftware = 0x4000;
  static constexpr quint64 kDownloadableContent = 0x40000000;
  static constexpr quint64 kMap = 0x2;
  static constexpr quint64 kGolfCourses = 0x2000;

  // `device` null: the queue's device.
  UpdateWizardViewController(NavigationController& mainNavigation, std::shared_ptr<OperationQueueProxy> queueProxy,
                             ServiceClient& ipcClient, BannerBar& notificationCenter, UpdateRequest updateRequest,
                             ClientDevicePtr device = nullptr, QWidget* parent = nullptr);
  ~UpdateWizardViewController() override;

  Q_INVOKABLE void cancelWizard() override;
  void retrySetupSteps() override;
  // The navigation bar's question before leaving: never left unasked while the run goes on.
  bool mayReturnHome() override { return false; }
  void shouldReturnHomeDisplayingAlert(std::function<void(bool)> decided) override;

  QStringList stepKeys() const;
  const std::shared_ptr<OperationQueueProxy>& queueProxy() const { return mQueueProxy; }

  // The failure hook of the prepare and map pages (true: the hook has dealt with the failure),
  // handed to every such page of the run and to those made later.
  void setUpdateWizardCompletionBlock(std::function<bool()> block);

  bool hasSoftwareOrDLCUpdates() const;
  bool hasMapOrCourseUpdate() const;
  bool hasRestartRequiredSoftwareUpdate() const;
  // The run's only failures are operations that ended with a lost service, and the device now
  // reports other software than it had: the software took (the version the device reports
  // decides).
  bool softwareTookWithoutItsService() const;

 private:
  void setupSteps();
  void finishRun() override;
  // A fresh update check for the device, and the way back to the dashboard.
  void leaveRun(quint32 unitID);
  // The step page behind the door, with the wizard and the run as arguments.
  template <typename Door>
  QWidget* stepPage(typename Door::Args args = {});
  QWidget* prepareVC(const QString& titleKey, const QList<OperationToken>& tokens);
  QWidget* mapVC(const QList<OperationToken>& tokens, int type);
  QWidget* restartVC(const OperationToken& token);
  QWidget* softwareVC(const QList<OperationToken>& tokens);
  Capabilities capabilities() const;

  UpdateRequest mUpdateRequest;
  std::function<bool()> mCompletionBlock;
};
