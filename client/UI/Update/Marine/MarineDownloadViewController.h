#pragma once
// The second page of the marine update wizard: the progress of the service operation the card
// page started (percent, rate, time left), with a banner up that tells the user not to remove the
// card and the home button disabled. A software or subscription job ends by its progress records
// (8 succeeded: the wizard completes; 9 failed: it fails with "InstallFailed"); a chart install
// ends by its completion, for this page's own operation only. A job whose card left ends with the
// words that the card was removed; one that went with the service, with the words for that.

#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/operation/DeviceOpProgress.h"
#include "platform/Error.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class FunctionListener;
class QLabel;
class QProgressBar;
class ServiceClient;
class SimpleProgressAggregator;
class WizardDelegate;

class MarineDownloadViewController : public HomeLockedPage {
  Q_OBJECT

 public:
  // `wizard` is a QObject offering WizardDelegate.
  MarineDownloadViewController(QObject* wizard, const DeviceOpProgress& progress, BannerBar* banners,
                               ServiceClient& client, ActiveItem& activeItem, QWidget* parent = nullptr);
  ~MarineDownloadViewController() override;

  double currentProgress() const { return mCurrentProgress; }
  const OperationToken& token() const { return mToken; }
  const PageNotificationPtr& pageNotification() const { return mPageNotification; }
  QString timeText() const;
  bool timeShown() const;

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void installChartProgress(const DeviceOpProgress& progress);
  void installChartsComplete(const OperationToken& token, bool succeeded, const QString& customerGuid,
                             const std::optional<Error>& error = std::nullopt);

 private:
  WizardDelegate* wizard() const;
  void refreshTexts(double transferRate);
  // Ends the wizard and says what failed: the service's reason when it gave one.
  // The job is over: the page follows it no more and its "do not remove the card" banner goes.
  void jobEnded();
  void fail(const std::optional<Error>& error);
  // The banner of a failed job: the card's words when its card left, else the update's.
  static QString failureText(const DeviceOpProgress& failed);
  void serviceConnectionLost();

  QPointer<QObject> mWizard;
  OperationToken mToken;
  BannerBar* mBanners;
  ServiceClient& mClient;
  AccountPtr mAccount;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  std::unique_ptr<SimpleProgressAggregator> mAggregator;
  double mCurrentProgress = 0;
  PageNotificationPtr mPageNotification;
  bool mEnded = false;

  QLabel* mTitleField = nullptr;
  QLabel* mStatusField = nullptr;
  QLabel* mTimeField = nullptr;
  QLabel* mPercentComplete = nullptr;
  QLabel* mRate = nullptr;
  QProgressBar* mProgress = nullptr;
};
