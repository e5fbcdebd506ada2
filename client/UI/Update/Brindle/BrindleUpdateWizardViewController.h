#pragma once
// The update wizard of head units that take regional-section maps. The intro page has started
// the run on a queue; this wizard follows its regional-map operations only: a Preparing step
// with the first operation's prepare page, then a Map step with its map page and, for every
// further operation, a prepare page and a map page. It moves forward as pages report, lets
// pages insert extra pages, and at the end returns to the dashboard; a run without failures
// also tells the user how to finish the install in the vehicle.
//
// A run without regional-map operations has nothing to follow: the wizard shows the
// no-options page instead (steps hidden), and leaving it needs no confirmation.

#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/NavBarAware.h"
#include "client/UI/Update/UpdateWizardViewController.h"
#include "client/UI/Util/ActiveItem.h"

#include <QList>
#include <QWidget>
#include <memory>

class BannerBar;
class NavigationController;
class ServiceClient;

class BrindleUpdateWizardViewController : public StepWizard, public HomeGuard {
  Q_OBJECT

 public:
  static constexpr quint64 kBrindleMap = 0x200000000;
  static constexpr int kMapPageType = 3;

  BrindleUpdateWizardViewController(NavigationController& mainNavigation, BannerBar& notificationCenter,
                                    std::shared_ptr<OperationQueueProxy> queueProxy, UpdateRequest request,
                                    ServiceClient& ipcClient, ActiveItem& activeItem, QWidget* parent = nullptr);
  ~BrindleUpdateWizardViewController() override;

  void cancelWizard() override;
  bool mayReturnHome() override;
  void shouldReturnHomeDisplayingAlert(std::function<void(bool)> decided) override;

  // The queue's regional-map operations, in its order.
  QList<OperationToken> brindleMapTokens() const;
  bool hasRegionalOperations() const { return !brindleMapTokens().isEmpty(); }

 private:
  void setupSteps();
  template <typename Door>
  QWidget* stepPage(typename Door::Args args = {});
  QWidget* prepareVC(const QString& titleKey, const QList<OperationToken>& tokens);
  void exitWizard();
  void finishRun() override;

  UpdateRequest mRequest;
};
