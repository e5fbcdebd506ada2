#pragma once
// The first page of every marine update through an SD card: a chart install, a chart-subscription
// update or a bulk marine software update. It fetches what the update consists of (redeeming a
// free chart update first where allowed), shows the time it takes and the steps to expect, asks
// for the licence agreements and then pushes the marine update wizard. A failed step posts
// "ErrorDownloadingChart" and returns to the charts page, or the dashboard.
//
// Page factory name "MarineUpdateIntroViewController"; arguments: "chart" (a Chart) with
// "canUseUpdate", or "sellableChartRegionId" (a bought chart), or "subscription" (a
// ChartSubscription), or "swUpdateResponse" (a DeviceSoftwareUpdateResponse).

#include "client/UI/Shared/NavBarPages.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/external/PageStackController/PageStackController.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/marine/MarineSoftwareRecords.h"

#include <QWidget>
#include <memory>
#include <optional>

class BannerBar;
class FunctionListener;
class NavigationController;
class QLabel;
class QPushButton;
class ServiceClient;

class MarineUpdateIntroViewController : public BackButtonPage {
  Q_OBJECT

 public:
  enum class Kind { Chart, Subscription, Software };
  struct Inputs {
    std::optional<Chart> chartToInstall;
    QString sellableChartRegionId;
    bool canUseUpdate = false;
    std::optional<ChartSubscription> subscription;
    std::optional<DeviceSoftwareUpdateResponse> updateResponse;
  };

  MarineUpdateIntroViewController(NavigationController& navigation, BannerBar* banners, Inputs inputs,
                                  ServiceClient& client, ActiveItem& activeItem, QWidget* parent = nullptr);
  ~MarineUpdateIntroViewController() override;

  Kind kind() const;
  bool isLoading() const { return mLoading; }
  const std::optional<Chart>& chartToInstall() const { return mInputs.chartToInstall; }
  const QList<ChartImage>& chartImages() const { return mChartImages; }
  double subscriptionDownloadSize() const { return mSubscriptionDownloadSize; }
  quint64 hdSpaceNeeded() const { return mHdSpaceNeeded; }
  // The steps text as shown (rich text).
  QString stepsText() const;
  QString continueText() const;
  bool continueEnabled() const;

  void continuePressed();
  void cancelPressed();
  void contactUsPressed();

  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  // The download size in bytes and the estimate in seconds of what the page knows now.
  double downloadSize() const;
  double estimateSeconds(double size) const;

 private:
  void startChartManifestCall();
  void redeemArrived(const std::optional<RedeemChartUpdateResponse>& response);
  void manifestArrived(const std::optional<ChartManifestResponse>& response, const std::optional<Error>& error);
  void chartsArrived(const std::optional<ChartsForCustomerResponse>& response);
  void downloadInfoArrived(const std::optional<GetChartSubscriptionCompressedDownloadInfoResponse>& response);
  void failStep();
  void goBack();
  void updateIntroContent();
  void pushWizard();

  NavigationController& mNavigation;
  BannerBar* mBanners;
  Inputs mInputs;
  ServiceClient& mClient;
  ActiveItem& mActiveItem;
  AccountPtr mAccount;
  std::shared_ptr<FunctionListener> mReplies;
  ListenerRegistration mListening;
  QList<ChartImage> mChartImages;
  std::optional<GetChartSubscriptionCompressedDownloadInfoResponse> mSubscriptionDownloadInfos;
  double mSubscriptionDownloadSize = 0;
  quint64 mHdSpaceNeeded = 0;
  bool mLoading = false;

  QLabel* mStepsField = nullptr;
  QLabel* mContinueField = nullptr;
  QPushButton* mContinueButton = nullptr;
};
Q_DECLARE_METATYPE(MarineUpdateIntroViewController::Inputs)
