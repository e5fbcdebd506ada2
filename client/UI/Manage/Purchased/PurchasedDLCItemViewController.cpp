#include "client/UI/Manage/Purchased/PurchasedDLCItemViewController.h"

#include "client/IPC/PageListener.h"
#include "client/Operations/OperationQueueProxy.h"
#include "client/Operations/UpdateRequest.h"
#include "client/UI/Manage/Utilities/OperationProgressWindowController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/EulaAgent.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/PurchasePageParts.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Util/EarlyCompletions.h"
#include "client/UI/Util/ListenerRegistration.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/IPC/IPCOperationCallbacks.h"
#include "core/updates/map/MapUpdateRecords.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

int gNewTagMilliseconds = 5000;

// The banners of a content install: the device's own.
constexpr int kInstallBannerType = 3;

bool isFirstPartyContent(quint64 type) { return type == 6 || type == 7 || type == 13; }

// The map update of the part number among the group's map updates, then among its reinstalls
// (`reinstall` set then).
std::optional<QVariant> offeredMap(const UpdateGroup& group, const QString& partNumber, bool* reinstall) {
  for (const auto* maps : {&group.mapUpdates(), &group.mapReinstalls()}) {
    for (const QVariant& update : *maps) {
      if (!update.canConvert<MapUpdate>() || update.value<MapUpdate>().partNumber() != partNumber) continue;
      if (reinstall) *reinstall = maps == &group.mapReinstalls();
      return update;
    }
  }
  return std::nullopt;
}

// The end of an install that comes while its start call waits for the token (an install that
// fails at once), kept for the progress window, which listens only once it exists.
class EarlyInstallEnds : public QObject, public ipc::OperationCallbacks {
 public:
  explicit EarlyInstallEnds(quint32 unitID) : mUnitID(unitID) {}
  void updateStateChanged(const DeviceOpProgress& progress, quint32 unitID) override {
    if (unitID == mUnitID) starts.keep(progress);
  }
  EarlyCompletions starts;

 private:
  quint32 mUnitID;
};

}  // namespace

PurchasedDLCItemViewController::PurchasedDLCItemViewController(SafetyCameraSubscriptionStatus status, Context context,
                                                               QWidget* parent)
    : QWidget(parent),
      mPartNumber(status.dlcProducts().partNumber()),
      mDisplayName(status.dlcProducts().name()),
      mProductType(kPurchasedTypeSafetyCamera),
      mStatus(std::move(status)),
      mContext(std::move(context)) {
  buildViews();
}

PurchasedDLCItemViewController::PurchasedDLCItemViewController(StoreProduct product,
                                                               std::optional<CustomerAccountInfo> accountInfo,
                                                               std::optional<FirstPartyDlcDownloadDetails> details,
                                                               Context context, QWidget* parent)
    : QWidget(parent),
      mPartNumber(product.partNumber()),
      mDisplayName(product.name()),
      mProductType(product.productType()),
      mDetails(std::move(details)),
      mStoreProduct(std::move(product)),
      mAccountInfo(std::move(accountInfo)),
      mContext(std::move(context)) {
  buildViews();
}

void PurchasedDLCItemViewController::setNewTagMilliseconds(int milliseconds) { gNewTagMilliseconds = milliseconds; }

quint32 PurchasedDLCItemViewController::unitID() const { return mContext.device ? mContext.device->unitID() : 0; }

void PurchasedDLCItemViewController::buildViews() {
  setObjectName(QStringLiteral("PurchasedDLCItemViewController"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(margin_set::kRow);
  auto* texts = new QVBoxLayout;
  auto* nameLine = new QHBoxLayout;
  mNameLabel = pageLabel(mDisplayName, this, "displayName", title_level::kItem, true);
  nameLine->addWidget(mNameLabel, 1);
  mProductNewLabel = pageLabel(text("New"), this, "productNewLabel", title_level::kBody);
  mProductNewLabel->setStyleSheet(QStringLiteral("color: %1;").arg(Colors::asText(QColor(0x1a, 0x7f, 0x37)).name()));
  nameLine->addWidget(mProductNewLabel);
  texts->addLayout(nameLine);
  mExpirationDetailsLabel = pageLabel(QString(), this, "expirationDetailsLabel");
  texts->addWidget(mExpirationDetailsLabel);
  layout->addLayout(texts, 1);
  mInstallButton = new QPushButton(text("Install"), this);
  mInstallButton->setObjectName(QStringLiteral("installButton"));
  mInstallButton->setToolTip(text("Install"));
  layout->addWidget(mInstallButton, 0, Qt::AlignVCenter);
  mRenewButton = new QPushButton(text("Renew"), this);
  mRenewButton->setObjectName(QStringLiteral("renewButton"));
  layout->addWidget(mRenewButton, 0, Qt::AlignVCenter);
  // Every purchased item's row has them: a screen reader reads which item each acts on.
  mInstallButton->setAccessibleName(actionOn(mInstallButton->text(), mDisplayName));
  mRenewButton->setAccessibleName(actionOn(mRenewButton->text(), mDisplayName));
  connect(mInstallButton, &QPushButton::clicked, this, &PurchasedDLCItemViewController::installClicked);
  connect(mRenewButton, &QPushButton::clicked, this, &PurchasedDLCItemViewController::renewClicked);

  setProductNewHidden(true);
  mInstallButton->hide();
  mRenewButton->hide();
  mExpirationDetailsLabel->hide();
  if (mProductType == kPurchasedTypeTraffic) {
    // Nothing to install, renew or date: the row says what the subscription is, as the store
    // describes it, rather than stand as a bare name.
    if (mStoreProduct && !mStoreProduct->productDescription().trimmed().isEmpty()) {
      mExpirationDetailsLabel->setText(mStoreProduct->productDescription().trimmed());
      mExpirationDetailsLabel->show();
    }
    return;
  }
  if (mDetails) mInstallButton->show();
  if (!mStatus) return;
  if (mStatus->subscriptionStatus() == kSubscriptionStatusExpired) {
    mExpirationDetailsLabel->setText(text("Expired"));
    mExpirationDetailsLabel->show();
    mRenewButton->setVisible(!mStatus->dlcProducts().trial());
  } else if (mStatus->subscriptionStatus() == kSubscriptionStatusActive) {
    if (mStatus->expirationDate()) {
      mExpirationDetailsLabel->setText(
          fillText(QStringLiteral("ExpiresWithDate"), {date_utilities::dayString(*mStatus->expirationDate())}));
      mExpirationDetailsLabel->show();
    }
    mInstallButton->show();
  }
}

void PurchasedDLCItemViewController::setProductNewHidden(bool hidden) {
  mProductNewHidden = hidden;
  mProductNewLabel->setVisible(!hidden);
}

void PurchasedDLCItemViewController::showNewTag() {
  setProductNewHidden(false);
  const int generation = ++*mTagGeneration;
  QPointer<PurchasedDLCItemViewController> self(this);
  QTimer::singleShot(gNewTagMilliseconds, this, [self, generation] {
    if (self && *self->mTagGeneration == generation) self->setProductNewHidden(true);
  });
}

void PurchasedDLCItemViewController::installItem() {
  if (mProductType == kPurchasedTypeTraffic || !mContext.client) return;
  ConnectDeviceWindowController::showModalForDevice(unitID(), *mContext.client, this, [this](int answer) {
    if (answer != 0) agreeAndInstall();
  });
}

void PurchasedDLCItemViewController::agreeAndInstall() {
  if (!mContext.client) return;
  QVariantList urls;
  if (mProductType == kPurchasedTypeMap) {
    const auto map = boughtMapUpdate();
    if (!map) {
      DLOG_WARN("PurchasedDLCItemViewController: no update of the device installs the map {}", mPartNumber);
      return postBanner("InstallFailedContent", kBannerDisplayError);
    }
    urls = eulaUrlsOfUpdates({map->first});
  } else if (mSafetyCamUpdate) {
    if (mSafetyCamUpdate->eulaUrl()) urls << QVariant(QUrl(*mSafetyCamUpdate->eulaUrl()));
  } else if (mDetails) {
    for (const QUrl& url : mDetails->eulaUrls()) urls << url;
  }
  QPointer<PurchasedDLCItemViewController> self(this);
  EulaAgent::sharedInstance().showEulaModalForUrls(urls, *mContext.client, [self](bool cancelled) {
    if (cancelled) {
      DLOG_INFO("PurchasedDLCItemViewController: EULA not accepted for safety camera updates");
      return;
    }
    QTimer::singleShot(0, [self] {
      if (self) self->startInstallOperation();
    });
  });
}

void PurchasedDLCItemViewController::startInstallOperation() {
  IPCServiceProtocol* service = mContext.client ? mContext.client->service() : nullptr;
  if (mProductType == kPurchasedTypeMap) {
    const auto map = boughtMapUpdate();
    if (!map || !mContext.navController) return postBanner("InstallFailedContent", kBannerDisplayError);
    mContext.navController->pushViewController(
        doors::open<doors::UpdateIntroPage>(
            PageContext{mContext.navController, mContext.notificationCenter},
            {.updateRequest = UpdateRequest::updateRequestWithUpdates({map->first}, map->second)}),
        true);
    return;
  }
  if (isFirstPartyContent(mProductType)) {
    if (!mDetails || !mContext.navController) return;
    const std::optional<UpdateGroup> group = service ? service->updatesForDevice(unitID()) : std::nullopt;
    const UpdateRequest request = UpdateRequest::firstPartyUpdateRequestWithDetails(
        {QVariant::fromValue(*mDetails)}, group.value_or(UpdateGroup()), mProductType);
    mContext.navController->pushViewController(
        doors::open<doors::WebInstallIntroPage>(
            PageContext{mContext.navController, mContext.notificationCenter},
            {.updateRequest = request, .contentName = mStoreProduct ? mStoreProduct->name() : mDisplayName}),
        true);
    return;
  }
  if (mProductType != kPurchasedTypeSafetyCamera) return;
  InstallDLCRequest request;
  request.setUnitID(unitID());
  request.setAllowInternalInstall(true);
  request.setSafetyCamUpdate(mSafetyCamUpdate);
  EarlyInstallEnds early(unitID());
  ListenerRegistration listening(*mContext.client, std::make_shared<PageListener>(&early));
  listening.start();
  const std::optional<OperationToken> token =
      service ? early.starts.start([&] { return service->startInstallDLCUpdate(request); }) : std::nullopt;
  listening.stop();
  if (!token) {
    DLOG_ERROR("PurchasedDLCItemViewController: the content install of {} did not start", mPartNumber);
    return postBanner("InstallFailedContent", kBannerDisplayError);
  }
  OperationProgressWindowController::Arguments arguments;
  arguments.title = text("Install");
  arguments.messageBody = text("Installing");
  arguments.token = token;
  arguments.unitID = unitID();
  auto* progress = new OperationProgressWindowController(*mContext.client, arguments, window());
  if (const std::optional<DeviceOpProgress> end = early.starts.takeEnd(*token))
    progress->updateStateChanged(*end, unitID());
  progress->openFor(this, [this, progress](int code) {
    if (code == 0) return;
    const std::optional<DeviceOpProgress> failure = progress->progressAggregator().firstFailure();
    if (!failure) return postBanner("InstallationComplete", kBannerDisplaySuccess);
    // An install that went with the service neither installed nor failed on the navigator.
    postBanner(
        OperationQueueProxy::isLostWithTheService(*failure) ? "UpdateEndedWithTheService" : "InstallFailedContent",
        kBannerDisplayError);
  });
}

std::optional<std::pair<QVariant, UpdateGroup>> PurchasedDLCItemViewController::boughtMapUpdate() const {
  IPCServiceProtocol* service = mContext.client ? mContext.client->service() : nullptr;
  const std::optional<UpdateGroup> group = service ? service->updatesForDevice(unitID()) : std::nullopt;
  if (!group) return std::nullopt;
  if (const std::optional<QVariant> update = offeredMap(*group, mPartNumber, nullptr))
    return std::make_pair(*update, *group);
  return std::nullopt;
}

void PurchasedDLCItemViewController::followUpdates(const UpdateGroup& group) {
  if (mProductType != kPurchasedTypeMap || !mDetails) return;
  bool reinstall = false;
  if (!offeredMap(group, mPartNumber, &reinstall)) return;
  const QString action = text(reinstall ? "Reinstall" : "Install");
  mInstallButton->setText(action);
  mInstallButton->setToolTip(action);
  mInstallButton->setAccessibleName(actionOn(action, mDisplayName));
}

void PurchasedDLCItemViewController::postBanner(const char* key, int displayType) {
  if (!mContext.notificationCenter) return;
  mContext.notificationCenter->postNotification(
      PageNotification::notificationForDevice(unitID(), text(key), kInstallBannerType, displayType));
}

void PurchasedDLCItemViewController::renewClicked() {
  if (!mContext.client) return;
  ServiceClient* client = mContext.client;
  const quint32 unit = unitID();
  const QPointer<PurchasedDLCItemViewController> self(this);
  purchase_page::chooseStoreCountry(
      {mPartNumber}, unit, this, "PurchasedDLCItemViewController",
      [this, unit](const std::optional<WlcCountry>& country) {
        if (country) showOptions(unit, *country);
      },
      [self, client, unit](std::function<void(bool)> answered) {
        ConnectDeviceWindowController::showModalForDevice(
            unit, *client, self, [answered = std::move(answered)](int answer) { answered(answer != 0); });
      });
}

void PurchasedDLCItemViewController::showOptions(quint32 unit, const WlcCountry& country) {
  if (!mContext.navController) return;
  QWidget* options = doors::open<doors::ContentOptionsPage>(
      PageContext{mContext.navController, mContext.notificationCenter},
      {.unitId = unit,
       .country = country,
       .productType =
           mProductType == kPurchasedTypeSafetyCamera ? kDLCContentKindSafetyCameras : kDLCContentKindTraffic,
       .partNumber = mPartNumber});
  if (options) mContext.navController->pushViewController(options, true);
}
