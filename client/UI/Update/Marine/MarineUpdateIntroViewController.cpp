#include "client/UI/Update/Marine/MarineUpdateIntroViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/MarinePageSupport.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Update/Marine/MarineUpdateWizardViewController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kMinimumDownloadRateKB = 7000.0;
constexpr double kHourSeconds = 3600.0;
constexpr qint64 kForbidden = 403;

QString html(const QString& key) { return localizedString(key).toHtmlEscaped(); }

// The customer's stored sign-in, as the service reads it: the GUID when a token is stored.
std::optional<QString> signInOf(const Account& account) {
  Error error;
  return OAuthUtil::sharedInstance().retrieveInfoForKey(account.customerGuid(), &error)
             ? std::optional(account.customerGuid())
             : std::nullopt;
}

}  // namespace

MarineUpdateIntroViewController::MarineUpdateIntroViewController(NavigationController& navigation, BannerBar* banners,
                                                                 Inputs inputs, ServiceClient& client,
                                                                 ActiveItem& activeItem, QWidget* parent)
    : BackButtonPage(parent),
      mNavigation(navigation),
      mBanners(banners),
      mInputs(std::move(inputs)),
      mClient(client),
      mActiveItem(activeItem),
      mAccount(activeItem.account()),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mClient, mReplies) {
  PageFrame frame(this, "MarineUpdateIntroViewController", QString());
  frame.margins(margin_set::kMarineIntro);
  frame.column()->addWidget(
      marine_pages::pageTitle(localizedString(QStringLiteral("UpdateIntroHeader")), this, title_level::kHero));
  frame.column()->addSpacing(16);
  mStepsField = frame.message(QString(), "stepsField", Qt::RichText);
  frame.column()->addStretch();
  mContinueField = frame.message(localizedString(QStringLiteral("MarineUpdateIntroReadyMessage")), "continueField");
  auto* cancelButton = new QPushButton(localizedString(QStringLiteral("Cancel")), this);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  mContinueButton = new QPushButton(localizedString(QStringLiteral("Continue")), this);
  default_button::set(this, mContinueButton);
  frame.addCancelButton(cancelButton, nullptr);
  frame.addButton(mContinueButton, "continueButton");
  connect(cancelButton, &QPushButton::clicked, this, &MarineUpdateIntroViewController::cancelPressed);
  connect(mContinueButton, &QPushButton::clicked, this, &MarineUpdateIntroViewController::continuePressed);

  QPointer<MarineUpdateIntroViewController> self(this);
  const auto mine = [self](const QString& guid) {
    return self && self->mAccount && guid == self->mAccount->customerGuid();
  };
  mReplies->onRedeemChartUpdateComplete = [self, mine](const std::optional<RedeemChartUpdateResponse>& r,
                                                       const QString& guid, const std::optional<Error>&) {
    if (mine(guid)) self->redeemArrived(r);
  };
  mReplies->onGetChartManifestComplete = [self, mine](const std::optional<ChartManifestResponse>& r,
                                                      const QString& guid, const std::optional<Error>& e) {
    if (!mine(guid)) return;
    QMetaObject::invokeMethod(
        self,
        [self, r, e] {
          if (self) self->manifestArrived(r, e);
        },
        Qt::QueuedConnection);
  };
  mReplies->onGetChartsComplete = [self, mine](const std::optional<ChartsForCustomerResponse>& r, const QString& guid,
                                               const std::optional<Error>&) {
    if (mine(guid) && !self->mInputs.sellableChartRegionId.isEmpty()) self->chartsArrived(r);
  };
  mReplies->onGetChartSubscriptionCompressedDownloadInfoComplete =
      [self, mine](const std::optional<GetChartSubscriptionCompressedDownloadInfoResponse>& r, const QString& guid,
                   const std::optional<Error>&) {
        if (mine(guid)) self->downloadInfoArrived(r);
      };

  if (kind() == Kind::Software) updateIntroContent();
}

MarineUpdateIntroViewController::~MarineUpdateIntroViewController() = default;

MarineUpdateIntroViewController::Kind MarineUpdateIntroViewController::kind() const {
  if (mInputs.updateResponse) return Kind::Software;
  if (mInputs.subscription) return Kind::Subscription;
  return Kind::Chart;
}

QString MarineUpdateIntroViewController::stepsText() const { return mStepsField->text(); }

bool MarineUpdateIntroViewController::continueEnabled() const { return mContinueButton->isEnabled(); }

void MarineUpdateIntroViewController::viewWillAppear(bool) {
  mListening.start();
  mLoading = true;
  mContinueButton->setEnabled(false);
  IPCServiceProtocol* service = mClient.service();
  switch (kind()) {
    case Kind::Software:
      // The steps text is known from the start.
      updateIntroContent();
      return;
    case Kind::Subscription:
      if (!mAccount || !service) return failStep();
      service->getChartSubscriptionCompressedDownloadInfo(signInOf(*mAccount), *mAccount, *mInputs.subscription);
      return;
    case Kind::Chart: break;
  }
  if (!mAccount || !service || (!mInputs.chartToInstall && mInputs.sellableChartRegionId.isEmpty())) {
    DLOG_WARN("MarineUpdateIntroVC: nothing to install");
    return failStep();
  }
  const std::optional<ChartUpdate>& update =
      mInputs.chartToInstall ? mInputs.chartToInstall->update() : std::optional<ChartUpdate>();
  if (mInputs.canUseUpdate && update && update->free()) {
    RedeemChartUpdateRequest request;
    request.setCustomerGuid(mAccount->customerGuid());
    request.setDownloadPartNumber(update->downloadPartNumber());
    service->redeemChartUpdate(request);
    return;
  }
  startChartManifestCall();
}

QString MarineUpdateIntroViewController::continueText() const { return mContinueField->text(); }

void MarineUpdateIntroViewController::viewWillDisappear(bool) { mListening.stop(); }

void MarineUpdateIntroViewController::startChartManifestCall() {
  IPCServiceProtocol* service = mClient.service();
  if (!service || !mAccount) return failStep();
  ChartManifestRequest request;
  request.setCustomerGuid(mAccount->customerGuid());
  request.setLocale(mAccount->selectedCountry() ? mAccount->selectedCountry()->locale : QString());
  request.setRegionId(!mInputs.sellableChartRegionId.isEmpty() ? mInputs.sellableChartRegionId
                                                               : mInputs.chartToInstall->sellableChartRegionId());
  request.setCache(false);
  service->getChartManifest(request);
}

void MarineUpdateIntroViewController::redeemArrived(const std::optional<RedeemChartUpdateResponse>& response) {
  const quint64 status = response ? response->status() : RedeemChartStatusNone;
  if (status == RedeemChartStatusNone) {
    QMetaObject::invokeMethod(
        this, [this] { failStep(); }, Qt::QueuedConnection);
    return;
  }
  if (status == RedeemChartStatusNotFree || status == RedeemChartStatusAlreadyOwned) {
    const bool notFree = status == RedeemChartStatusNotFree;
    const QString product = response->chart() ? response->chart()->productName() : QString();
    QPointer<MarineUpdateIntroViewController> self(this);
    QWidget* parent = window();
    QMetaObject::invokeMethod(
        this,
        [self, notFree, product, parent] {
          if (!self) return;
          AlertSpec alert{notFree ? QStringLiteral("RedeemNotFreeTitle") : QStringLiteral("UpToDate"),
                          notFree ? QStringLiteral("RedeemNotFreeBody") : QStringLiteral("RedeemAlreadyOwnBody"),
                          {QStringLiteral("OkButton")}};
          alert.informativeText = fillText(alert.informativeKey, {product});
          self->goBack();
          // The page has gone back: the alert belongs to the window.
          DialogRunner::shared().ask(alert, parent);
        },
        Qt::QueuedConnection);
    return;
  }
  mInputs.chartToInstall = response->chart();
  startChartManifestCall();
}

void MarineUpdateIntroViewController::manifestArrived(const std::optional<ChartManifestResponse>& response,
                                                      const std::optional<Error>& error) {
  DLOG_INFO("MarineUpdateIntroVC: Get Chart Manifest complete");
  if (!response) {
    const int status = error ? error->userInfo().value(QString::fromLatin1(kMarineAccountStatusKey)).toInt() : 0;
    if (error && error->code() == kForbidden && (status == 1 || status == 2)) {
      // An account over its registration limits: only customer care can help.
      QWidget* parent = window();
      mNavigation.popToHome(true);
      AlertSpec alert{QStringLiteral("AccountError"),
                      QStringLiteral("AccountErrorCantCompleteRequest"),
                      {QStringLiteral("OkButton"), QStringLiteral("ContactUs")}};
      DialogRunner::shared().ask(alert, parent, [](int answer) {
        if (answer == 1) web_links::openWebLink(marine_pages::supportPage());
      });
      return;
    }
    return failStep();
  }
  mChartImages = response->chartImages();
  if (!mInputs.chartToInstall) {
    IPCServiceProtocol* service = mClient.service();
    if (!service || !mAccount) return failStep();
    ChartsForCustomerRequest request;
    request.setCustomerGuid(response->customerGuid());
    request.setLocale(mAccount->selectedCountry() ? mAccount->selectedCountry()->locale : QString());
    request.setCache(true);
    service->getCharts(request);
    return;
  }
  updateIntroContent();
}

void MarineUpdateIntroViewController::chartsArrived(const std::optional<ChartsForCustomerResponse>& response) {
  if (!response) return failStep();
  for (const Chart& chart : response->charts()) {
    if (chart.sellableChartRegionId() == mInputs.sellableChartRegionId) {
      mInputs.chartToInstall = chart;
      break;
    }
  }
  if (!mInputs.chartToInstall) {
    // The bought region is not among the customer's charts (yet): nothing can be installed.
    DLOG_WARN("MarineUpdateIntroVC: no chart matches the bought region");
    return failStep();
  }
  updateIntroContent();
}

void MarineUpdateIntroViewController::downloadInfoArrived(
    const std::optional<GetChartSubscriptionCompressedDownloadInfoResponse>& response) {
  if (!response) return failStep();
  mSubscriptionDownloadInfos = response;
  updateIntroContent();
}

void MarineUpdateIntroViewController::failStep() {
  goBack();
  marine_pages::postBanner(mBanners, QStringLiteral("ErrorDownloadingChart"), kBannerDisplayError);
}

void MarineUpdateIntroViewController::goBack() { marine_pages::returnToChartsOrDashboard(mNavigation); }

void MarineUpdateIntroViewController::cancelPressed() { goBack(); }

void MarineUpdateIntroViewController::contactUsPressed() { web_links::openWebLink(marine_pages::supportPage()); }

double MarineUpdateIntroViewController::downloadSize() const {
  double size = 0;
  switch (kind()) {
    case Kind::Software:
      for (const DeviceSoftwareUpdate& update :
           mInputs.updateResponse->deviceSoftwareUpdates().value_or(QList<DeviceSoftwareUpdate>()))
        size += double(update.deliverable().sizeInBytes());
      break;
    case Kind::Subscription:
      if (mSubscriptionDownloadInfos) {
        for (const auto& file : mSubscriptionDownloadInfos->compressedFileDownloadInfos())
          size += double(file.totalUncompressedFileSize());
        size += double(mSubscriptionDownloadInfos->manifestFileDownloadInfo().fileSize());
      }
      break;
    case Kind::Chart:
      for (const ChartImage& image : mChartImages) {
        size += double(image.contentDeliverable().sizeInBytes());
        for (const ChartAddition& addition : image.additions())
          if (addition.contentDeliverable()) size += double(addition.contentDeliverable()->sizeInBytes());
      }
      break;
  }
  return size;
}

double MarineUpdateIntroViewController::estimateSeconds(double size) const {
  IPCServiceProtocol* service = mClient.service();
  const double measured = service ? service->historicalDownloadRate() : 0;
  const double rate = std::max(kMinimumDownloadRateKB, std::isfinite(measured) ? measured : 0.0);
  return UpdateUtilities::calculateInstallTimeForSize(quint64(std::max(0.0, size)), rate,
                                                      marine_pages::kAverageSdTransferRateKB, false);
}

void MarineUpdateIntroViewController::updateIntroContent() {
  const double size = downloadSize();
  if (kind() == Kind::Subscription) {
    mSubscriptionDownloadSize = size;
    IPCServiceProtocol* service = mClient.service();
    mHdSpaceNeeded = service && mSubscriptionDownloadInfos ? service->getChartSubscriptionUpdateOperationHdSpaceNeeded(
                                                                 *mSubscriptionDownloadInfos, nullptr)
                                                           : 0;
  }
  const bool hours = estimateSeconds(size) > kHourSeconds;
  const bool chart = kind() == Kind::Chart;
  const QString estimate = chart ? (hours ? QStringLiteral("MarineUpdateIntroDownloadEstimateHours")
                                          : QStringLiteral("MarineUpdateIntroDownloadEstimateMinutes"))
                                 : (hours ? QStringLiteral("MarineUpdateSWIntroDownloadEstimateHours")
                                          : QStringLiteral("MarineUpdateSWIntroDownloadEstimateMinutes"));
  QString text = QStringLiteral("• ") + html(estimate) + QStringLiteral("<br><br>• ");
  switch (kind()) {
    case Kind::Software:
      text += html(QStringLiteral("MarineUpdateSWIntroMessage")) + QStringLiteral("<br><br>• <b>") +
              html(QStringLiteral("MarineUpdateSWIntroDodozeMapCardMessage1")) + QStringLiteral("</b> ") +
              html(QStringLiteral("MarineUpdateSWIntroDodozeMapCardMessage2"));
      break;
    case Kind::Subscription: text += html(QStringLiteral("MarineSubscriptionIntroSdMessage")); break;
    case Kind::Chart: {
      text += html(QStringLiteral("MarineUpdateIntroSDMessage"));
      const bool override = std::any_of(mChartImages.begin(), mChartImages.end(),
                                        [](const ChartImage& image) { return !image.accountSupportsNMaps(); });
      if (override) text += QStringLiteral("<br><br>• ") + html(QStringLiteral("MarineUpdateIntroOverrideMessage"));
      break;
    }
  }
  mStepsField->setText(text);
  mLoading = false;
  mContinueButton->setEnabled(true);
}

void MarineUpdateIntroViewController::continuePressed() {
  if (mLoading) return;
  QVariantList urls;
  switch (kind()) {
    case Kind::Software:
      for (const DeviceSoftwareUpdate& update :
           mInputs.updateResponse->deviceSoftwareUpdates().value_or(QList<DeviceSoftwareUpdate>())) {
        const QUrl url(update.eulaUrl());
        if (!update.eulaUrl().isEmpty() && url.isValid()) urls << url;
      }
      break;
    case Kind::Subscription:
      for (const QString& text : mInputs.subscription->eulaUrls()) {
        const QUrl url(text);
        if (!text.isEmpty() && url.isValid()) urls << url;
      }
      if (urls.isEmpty()) return pushWizard();
      break;
    case Kind::Chart:
      for (const ChartImage& image : mChartImages)
        for (const QUrl& url : image.eulaURLs())
          if (url.isValid()) urls << url;
      break;
  }
  QPointer<MarineUpdateIntroViewController> self(this);
  EulaAgent::sharedInstance().showEulaModalForUrls(urls, mClient, [self](bool cancelled) {
    if (self && !cancelled) self->pushWizard();
  });
}

void MarineUpdateIntroViewController::pushWizard() {
  MarineUpdateWizardViewController* wizard = nullptr;
  ActiveItem& item = mActiveItem;
  switch (kind()) {
    case Kind::Software:
      wizard = new MarineUpdateWizardViewController(*mInputs.updateResponse, mNavigation, mBanners, mClient, item);
      break;
    case Kind::Subscription:
      wizard = new MarineUpdateWizardViewController(*mInputs.subscription, mSubscriptionDownloadSize, mHdSpaceNeeded,
                                                    mNavigation, mBanners, mClient, item);
      break;
    case Kind::Chart:
      if (!mInputs.chartToInstall) return failStep();
      wizard = new MarineUpdateWizardViewController(*mInputs.chartToInstall, mChartImages, mNavigation, mBanners,
                                                    mClient, item);
      break;
  }
  mNavigation.pushViewController(wizard, true);
}
