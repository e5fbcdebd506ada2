#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/Doors/MarineDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/GetAuthenticatedSSOURLDelegate.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/WlcHelper.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/WLC/WlcWindowController.h"
#include "client/UI/Widgets/StepIndicator/StepIndicatorViewController.h"
#include "client/Util/Texts.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/Voucher/VoucherQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/services/marine/MarineMessages.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

QString format(const char* key, const QStringList& values) { return fillText(QString::fromLatin1(key), values); }

int gRetryDelayMilliseconds = 5000;
// Polls after the first one: the order is asked five times in all.
constexpr qint64 kMaxOrderRetries = 3;

}  // namespace

template <typename Door>
void WlcWindowController::pushNextPage(typename Door::Args arguments) {
  mNextPage = [arguments = std::move(arguments)](const PageContext& context) {
    return doors::open<Door>(context, arguments);
  };
}

void WlcWindowController::setRetryDelayMilliseconds(int milliseconds) { gRetryDelayMilliseconds = milliseconds; }

// ---- the order

void WlcWindowController::getOrderStatus() {
  QPointer<WlcWindowController> self(this);
  performTypedRequest(std::make_shared<GetOrderDetailsDelegate>(mOrderID, mCustomerInfo.localeCode),
                      [self](const std::optional<OrderDetailsResponse>& order, const std::optional<Error>& error) {
                        if (!self) return;
                        const QString status = order ? order->orderStatus() : QString();
                        DLOG_INFO("WlcWindowController: Order Status: {}", status);
                        if (error)
                          DLOG_INFO("WlcWindowController: Error getting Order Status: {}",
                                    error->localizedDescription());
                        if (order && status.compare(QLatin1String("complete"), Qt::CaseInsensitive) == 0) {
                          if (!order->products().isEmpty()) self->mPurchasedProduct = order->products().first();
                          self->mOrderStatusCode = kWlcOrderStatusComplete;
                          return self->orderComplete();
                        }
                        if (order && status.compare(QLatin1String("canceled"), Qt::CaseInsensitive) == 0) {
                          self->mWasOrderCanceled = true;
                          return self->displayOrderCanceled();
                        }
                        if (self->mOrderStatusRetryCount > kMaxOrderRetries) {
                          DLOG_INFO("WlcWindowController: getOrderStatus exceeded retry count");
                          self->mOrderStatusCode = kWlcOrderStatusPending;
                          return self->showReceipt();
                        }
                        ++self->mOrderStatusRetryCount;
                        QTimer::singleShot(gRetryDelayMilliseconds, self, [self] {
                          if (self) self->getOrderStatus();
                        });
                      });
}

void WlcWindowController::orderComplete() {
  // The purchase becomes installable through the device's update check: it starts at once, and
  // the receipt shows when it reports or when waiting longer makes no sense.
  if (!mDevice || mInputs.installType == kWlcInstallSdCardMap) return showReceipt();
  startUpdateCheck();
  const int generation = ++mUpdateCheckGeneration;
  QPointer<WlcWindowController> self(this);
  QTimer::singleShot(int(updateCheckTimeoutSeconds() * 1000), this, [self, generation] {
    if (!self || self->mIsOnReceiptView || generation != self->mUpdateCheckGeneration) return;
    DLOG_INFO("WlcWindowController: the device's update check did not report in time");
    self->showReceipt();
  });
}

void WlcWindowController::startUpdateCheck() {
  IPCServiceProtocol* service = mClient.service();
  const QString locale = LocaleHelper::underScored(mInputs.country.locale).value_or(QString());
  mCheckingForUpdates = service && service->checkUpdatesForDevice(unitID(), locale);
}

void WlcWindowController::getSellableChartRegion() {
  if (IPCServiceProtocol* service = mClient.service())
    service->getSellableChartRegionForOrder(SellableChartRegionForOrderRequest(mOrderID));
}

void WlcWindowController::sellableChartRegionArrived(const std::optional<SellableChartRegionForOrderResponse>& response,
                                                     const QString& orderId, const std::optional<Error>& error) {
  if (mOrderID.isEmpty() || orderId != mOrderID) return;
  if (response) {
    DLOG_INFO("WlcWindowController: retrieved sellableChartRegionId: {}", response->sellableChartRegionId());
    if (mRetryOnViewChartsPressed) {
      pushNextPage<doors::ChartsPage>({.newPartNumbers = {mInputs.product.partNumber()}});
      return closeModal();
    }
    mSellableChartRegionId = response->sellableChartRegionId();
    mOrderStatusCode = response->orderStatusCode();
    if ((mOrderStatusCode == kWlcOrderStatusPending || mOrderStatusCode == kWlcOrderStatusUnknown) &&
        mOrderStatusRetryCount <= kMaxOrderRetries) {
      ++mOrderStatusRetryCount;
      QPointer<WlcWindowController> self(this);
      QTimer::singleShot(gRetryDelayMilliseconds, this, [self] {
        if (self) self->getSellableChartRegion();
      });
      return;
    }
    return showReceipt();
  }
  DLOG_INFO("WlcWindowController: failed retrieving sellableChartRegionId: {}",
            error ? error->localizedDescription() : QString());
  if (mRetryOnViewChartsPressed) {
    pushNextPage<doors::ChartsPage>({});
    return closeModal();
  }
  mRetryOnViewChartsPressed = true;
  showReceipt();
}

void WlcWindowController::updateWebLinksWithOrder(const QString& orderId) {
  auto& keychain = OAuthUtil::sharedInstance();
  QString token;
  QString customer;
  if (mAccount) {
    if (const auto info = keychain.retrieveServicesInfoForKey(mAccount->customerGuid(), nullptr)) {
      token = info->accessToken();
      customer = info->customerId();
    }
  } else if (!mDevice && !mCustomerInfo.customerGuid.isEmpty()) {
    if (const auto info = keychain.retrieveServicesInfoForKey(mCustomerInfo.customerGuid, nullptr)) {
      token = info->accessToken();
      customer = info->customerId();
    }
  } else if (const auto session = keychain.retrieveItInfoForKey(unitKey(), nullptr)) {
    token = session->oauthInfo().accessToken();
    customer = session->customerId();
  }
  QString store = mInputs.product.storeURL();
  if (!store.endsWith(QLatin1Char('/'))) store += QLatin1Char('/');
  mReceiptUrl = QUrl(store).resolved(
      QUrl(QStringLiteral("order-details.ep?globalOrderID=") + QString::fromLatin1(QUrl::toPercentEncoding(orderId))));
  mAccountUrl = ServerUtil::myDodozeBaseUrl();
  if (token.isEmpty()) return;
  QPointer<WlcWindowController> self(this);
  for (QUrl* link : {&mReceiptUrl, &mAccountUrl}) {
    const bool receipt = link == &mReceiptUrl;
    performTypedRequest(std::make_shared<GetAuthenticatedSSOURLDelegate>(link->toString(), token, customer),
                        [self, receipt](const std::optional<QUrl>& signedIn, const std::optional<Error>&) {
                          if (!self || !signedIn || !signedIn->isValid()) return;
                          (receipt ? self->mReceiptUrl : self->mAccountUrl) = *signedIn;
                        });
  }
}

// ---- the receipt

void WlcWindowController::showReceipt() {
  mIsOnReceiptView = true;
  setWlcLoading(false);
  if (mAccount) configureMarineReceiptViewWithOrderNumber(mOrderID, mOrderStatusCode);
  else configureReceiptViewWithOrderNumber(mOrderID);
  showBanner(mCompleteBannerView);
  mStepsVC->advanceToStepWithKey(QStringLiteral("Wlc_Receipt"));
  showContent(mReceiptView);
  if (mAccount)
    if (IPCServiceProtocol* service = mClient.service())
      service->clearCache(ClearCacheRequest(mAccount->customerGuid()));
}

void WlcWindowController::configureReceiptViewHeaderWithOrderNumber(const QString& orderId) {
  mReceiptHeaderOne->setText(format("WlcOrderNumber", {orderId}));
  if (mInputs.installType != kWlcInstallContent) {
    mReceiptBodyOne->setText(format("WlcReceiptSent", {mCustomerInfo.email}));
    mReceiptViewDescription->hide();
    mReceiptViewNote->hide();
  } else {
    mReceiptBodyOne->setText(format("WlcConfirmationSent", {mCustomerInfo.email}));
    mReceiptViewNote->setText(text("IfNotReceivedEmail"));
    mReceiptViewDescription->show();
    mReceiptViewNote->show();
  }
  mReceiptViewReceiptButton->setText(text("WlcViewReceipt"));
  mReceiptHeaderTwo->setText(text("WlcJustPurchased"));
}

void WlcWindowController::configureReceiptViewWithOrderNumber(const QString& orderId) {
  configureReceiptViewHeaderWithOrderNumber(orderId);
  const QString name = mInputs.product.name();
  mReceiptBodyTwo->setText(format("WlcPurchasedForYour", {name, mDevice ? mDevice->model() : QString()}));
  mReceiptInstallLaterButton->show();
  const qint32 type = mInputs.installType;
  if (mOrderStatusCode == kWlcOrderStatusComplete || type == kWlcInstallSdCardMap) {
    if (isMap()) {
      mReceiptPrimaryButton->setText(text("InstallNow"));
    } else if (type == kWlcInstallContent) {
      mReceiptPrimaryButton->setText(text("WlcManageContent"));
      mReceiptInstallLaterButton->hide();
    } else if (type == kWlcInstallSdCardMap && mOrderStatusCode == kWlcOrderStatusComplete) {
      mReceiptHeaderTwo->setText(text("WlcJustPurchased"));
      mReceiptBodyTwo->setText(mPurchasedProduct ? mPurchasedProduct->name() : name);
      mReceiptPrimaryButton->setText(text("InstallNow"));
    } else if (type == kWlcInstallSdCardMap) {
      mReceiptHeaderTwo->setText(text("WlcOrderProcessingHeader"));
      mReceiptBodyTwo->setText(format("OrderProcessingFormat", {name}));
      mReceiptPrimaryButton->setText(text("InstallLater"));
    } else {
      mReceiptPrimaryButton->setText(text("Install"));
    }
  } else if (type == kWlcInstallContent) {
    mReceiptPrimaryButton->setText(text("WlcManageContent"));
    mReceiptInstallLaterButton->hide();
  } else {
    mReceiptHeaderTwo->setText(text("WlcOrderProcessingHeader"));
    mReceiptBodyTwo->setText(format("WillReceiveEmailPurchasedList", {name}));
    mReceiptPrimaryButton->setText(text(isMap() ? "InstallLater" : "ViewPurchasedList"));
  }
  mReceiptInstallLaterButton->setText(text("InstallLater"));
  mReceiptHeaderThree->setText(text("WlcYourAccount"));
  mReceiptBodyThree->setText(text("WlcViewOrderHistory"));
  mReceiptGoToAccountButton->setText(text("WlcGoToAccount"));
  mShouldSkipExitConfirm = true;
}

void WlcWindowController::configureMarineReceiptViewWithOrderNumber(const QString& orderId, quint64 status) {
  configureReceiptViewHeaderWithOrderNumber(orderId);
  if (status == kWlcOrderStatusComplete) {
    mReceiptBodyTwo->setText(mInputs.product.name());
    mReceiptPrimaryButton->setText(text("DownloadNow"));
    mReceiptInstallLaterButton->setText(text("DownloadLater"));
    mReceiptInstallLaterButton->show();
  } else {
    mReceiptHeaderTwo->setText(text("WlcOrderProcessingHeader"));
    mReceiptBodyTwo->setText(format("WlcOrderProcessingBody", {mInputs.product.name()}));
    mReceiptPrimaryButton->setText(text("ViewCharts"));
    mReceiptInstallLaterButton->hide();
  }
  mReceiptHeaderThree->hide();
  mReceiptBodyThree->hide();
  mReceiptGoToAccountButton->hide();
  mShouldSkipExitConfirm = true;
}

// ---- after the purchase

void WlcWindowController::primaryButtonPressed() {
  if (mRetryOnViewChartsPressed && mAccount) return getSellableChartRegion();
  if (mAccount) {
    if (mOrderStatusCode == kWlcOrderStatusComplete)
      pushNextPage<doors::MarineUpdateIntroPage>({.sellableChartRegionId = mSellableChartRegionId});
    else if (mOrderStatusCode == kWlcOrderStatusPending)
      pushNextPage<doors::ChartsPage>(
          {.pendingProductName = mInputs.product.name(), .sellableChartRegionId = mSellableChartRegionId});
    else pushNextPage<doors::ChartsPage>({});
    return closeModal();
  }
  const qint32 type = mInputs.installType;
  if (type == kWlcInstallContent) {
    popToDashboard(false);
    pushNextPage<doors::ManageDevicePage>({.partNumberNewItem = mInputs.product.partNumber()});
    return closeModal();
  }
  if (type == kWlcInstallMap && mOrderStatusCode == kWlcOrderStatusComplete && !mUpdateRequest) {
    // The device's update check has not named the bought map yet: it is asked again, and its
    // answer installs the map or, naming none, closes the window (updatesAvailable).
    DLOG_INFO("WlcWindowController: install now button pressed before the bought map was among the updates");
    setWlcLoading(true);
    startUpdateCheck();
    if (!mCheckingForUpdates) {
      setWlcLoading(false);
      installLaterPressed();
    }
    return;
  }
  if ((type == kWlcInstallMap || type == kWlcInstallSafetyCameras) && mOrderStatusCode == kWlcOrderStatusComplete) {
    DLOG_INFO("WlcWindowController: install now button pressed");
    ConnectDeviceWindowController::showModalForDevice(unitID(), mClient, this, [this, type](int answer) {
      if (answer == ConnectDeviceWindowController::kConnected) agreeAndInstall(type);
    });
    return;
  }
  if (type == kWlcInstallSafetyCameras) {
    popToDashboard(false);
    pushNextPage<doors::ManageDevicePage>({.partNumberNewItem = mInputs.product.partNumber()});
  }
  closeModal();
}

void WlcWindowController::agreeAndInstall(int type) {
  QVariantList updates;
  if (mUpdateRequest && type == kWlcInstallMap) {
    for (const FirmwareUpdate& software : mUpdateRequest->importantSoftware()) updates << QVariant::fromValue(software);
    updates += mUpdateRequest->maps();
  } else if (mUpdateRequest) {
    updates = mUpdateRequest->safetyCameraUpdates();
  }
  QPointer<WlcWindowController> self(this);
  EulaAgent::sharedInstance().showEulaModalForUrls(eulaUrlsOfUpdates(updates), mClient, [self, type](bool cancelled) {
    if (!self) return;
    if (cancelled) {
      DLOG_INFO("WlcWindowController: EULA not accepted");
      return;
    }
    if (type == kWlcInstallMap) {
      // For the device the map was bought for, whichever device the window shows meanwhile.
      self->pushNextPage<doors::UpdateIntroPage>(
          {.updateRequest = self->mUpdateRequest.value_or(UpdateRequest()), .unitId = self->unitID()});
    } else {
      self->popToDashboard(false);
      self->pushNextPage<doors::ManageDevicePage>({.partNumberToInstall = self->mInputs.product.partNumber()});
    }
    self->closeModal();
  });
}

void WlcWindowController::installLaterPressed() {
  DLOG_INFO("WlcWindowController: install later button pressed");
  if (mAccount) pushNextPage<doors::ChartsPage>({.newPartNumbers = {mInputs.product.partNumber()}});
  closeModal();
}

void WlcWindowController::viewReceiptPressed() {
  DLOG_INFO("WlcWindowController: view receipt button pressed");
  web_links::openWebLink(mReceiptUrl);
}

void WlcWindowController::goToYourAccountPressed() {
  DLOG_INFO("WlcWindowController: go to your account button pressed");
  web_links::openWebLink(mAccountUrl);
}

void WlcWindowController::updatesAvailable(const UpdateGroup& group) {
  if (mOrderStatusCode != kWlcOrderStatusComplete || mAccount || !mDevice || group.deviceId() != unitID()) return;
  if (!mCheckingForUpdates) return;
  mCheckingForUpdates = false;
  DLOG_INFO("WlcWindowController: device updates found, installation ready");
  if (isMap() && !group.mapUpdates().isEmpty())
    mUpdateRequest = UpdateRequest::updateRequestWithUpdates(group.mapUpdates().values(), group);
  if (!mIsOnReceiptView) return showReceipt();
  setWlcLoading(false);
  if (mUpdateRequest) return primaryButtonPressed();
  startUpdateCheck();
  installLaterPressed();
}

void WlcWindowController::serviceConnectionLost() {
  // The check went with the service: the receipt tells the order is done, and its Install Now asks
  // the service started again.
  if (!mCheckingForUpdates) return;
  DLOG_WARN("WlcWindowController: the service was lost while the device's updates were checked");
  mCheckingForUpdates = false;
  if (!mIsOnReceiptView) return showReceipt();
  setWlcLoading(false);
}

void WlcWindowController::updateCheckForDevice(quint32 unitId, const std::optional<Error>& error) {
  if (mOrderStatusCode != kWlcOrderStatusComplete || mAccount || !mDevice || unitId != unitID()) return;
  if (mIsOnReceiptView) return;
  DLOG_WARN("WlcWindowController: the device's update check failed: {}",
            error ? error->localizedDescription() : QString());
  mCheckingForUpdates = false;
  if (mNotificationCenter)
    mNotificationCenter->postNotification(PageNotification::notificationForDevice(unitId, text("ServerError"), 3, 0));
  mShouldPopToDashboard = true;
  closeModal();
}
