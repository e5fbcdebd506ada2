#pragma once
// The step of the update wizard that follows the map update of an updatable map SD card: the
// percent, rate and time left of the card's operations. An operation that had succeeded before
// the page showed moves the wizard on after the long minimum display time; the page's
// operations all succeeding while it shows post the success banner and return to the card's
// dashboard; a failure or the card's removal cancels the wizard. A result the service reported
// before the card was removed stands as it came: a success says so (on the hub, as the card is
// gone), a failure is the failure.

#include "client/Operations/OperationQueueProxy.h"
#include "client/UI/Shared/HubSdCard.h"
#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Update/ProgressPageRules.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class BannerBar;
class IPCClientListener;
class NavigationController;
class ServiceClient;
class UsageTelemetry;
class WizardDelegate;

class UpdatableSdCardMapProgressViewController : public HomeLockedPage, public ProgressPageFields {
  Q_OBJECT
  Q_PROPERTY(double currentProgress READ currentProgress NOTIFY currentProgressChanged)
  Q_PROPERTY(double maxProgress READ maxProgress CONSTANT)

 public:
  static constexpr int kTelemetryEvent = 4;

  // `delegate` must be a QObject offering WizardDelegate. `card` none: the active item's card;
  // `telemetry` null: the shared client.
  UpdatableSdCardMapProgressViewController(WizardDelegate* delegate, std::shared_ptr<OperationQueueProxy> queueProxy,
                                           QList<OperationToken> tokens, ServiceClient& ipcClient,
                                           BannerBar& notificationCenter, NavigationController& navController,
                                           std::optional<HubSdCard> card = std::nullopt,
                                           UsageTelemetry* telemetry = nullptr);
  ~UpdatableSdCardMapProgressViewController() override;

  double currentProgress() const { return mCurrentProgress; }
  double maxProgress() const { return 100.0; }
  // The wizard's failure hook: true means it has dealt with the failure.
  void setUpdateWizardCompletionBlock(std::function<bool()> block) { mCompletionBlock = std::move(block); }

  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The service's callbacks.
  void progressUpdated(const DeviceOpProgress& progress, const QString& uniqueCardId);
  void updatableSdCardDisconnected(const DodozeUpdatableSdCard& card);

  bool isPageComplete() const { return mRules.pageComplete(); }
  const QString& uniqueCardId() const { return mUniqueCardId; }
  const QString& telemetryGuid() const { return mTelemetryGuid; }

 signals:
  void currentProgressChanged(double progress);

 private:
  void showStepTitle();
  void stepFailed();
  void doCancel();
  // `cardGone`: the card was removed after its update succeeded; the banner goes to the hub.
  void doSuccess(bool cardGone = false);
  // Where the page's operations stand by the service's reports: each succeeded, one failed, or
  // none of that yet.
  enum class Standing { Running, Succeeded, Failed };
  Standing standing() const;
  void refreshDisplay(const DeviceOpProgress& progress);
  bool allSucceeded(const DeviceOpProgress& progress);
  WizardDelegate* delegate() const;

  QPointer<QObject> mDelegateObject;
  std::shared_ptr<OperationQueueProxy> mQueueProxy;
  QList<OperationToken> mTokens;
  ServiceClient& mClient;
  BannerBar& mNotificationCenter;
  QPointer<NavigationController> mNavController;
  QString mUniqueCardId;
  UsageTelemetry& mTelemetry;
  ListenerRegistration mListening;
  std::function<bool()> mCompletionBlock;
  ProgressPageRules mRules;
  QString mTelemetryGuid;
  // The page's operations that have succeeded so far (their identifiers).
  QSet<QString> mSucceeded;
  double mCurrentProgress = 0.0;
};
