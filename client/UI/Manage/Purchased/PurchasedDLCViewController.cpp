#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Manage/Purchased/OlvaneRedeemedWindowController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageKinds.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Shared/PurchasePageParts.h"
#include "client/UI/Shared/StoreSignIn.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/Voucher/VoucherQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

int gRedeemMinimumMilliseconds = 2000;
constexpr int kLastCheckedIntervalMilliseconds = 60000;
// The device's own banners.
constexpr int kDeviceBannerType = 3;

QString lastCheckedText(const QString& when) { return fillText(QStringLiteral("LastChecked"), {when}); }

qint64 monotonicMilliseconds() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

QWidget* messageView(const QString& message, const char* name, QWidget* parent) {
  auto* view = new QWidget(parent);
  view->setObjectName(QString::fromLatin1(name));
  auto* layout = new QVBoxLayout(view);
  layout->addStretch(1);
  QLabel* label = pageLabel(message, view, "message", 0.0, true);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  layout->addStretch(1);
  return view;
}

}  // namespace

PurchasedDLCViewController::PurchasedDLCViewController(DeviceTabParts parts, std::optional<QString> partNumberToInstall,
                                                       QWidget* parent)
    : QWidget(parent),
      mParts(std::move(parts)),
      mPartNumberToInstall(std::move(partNumberToInstall)),
      mAccountInfo{QString(), QLocale().name(), QString()},
      mListening(mParts.client, std::make_shared<PageListener>(this)) {
  setObjectName(QStringLiteral("PurchasedDLCViewController"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(margin_set::kListTab);

  auto* top = new QHBoxLayout;
  mLastCheckedLabel = pageLabel(lastCheckedText(text("JustNow")), this, "lastCheckedLabel");
  top->addWidget(mLastCheckedLabel);
  mRefreshSpinner = busySpinner(this, "refreshSpinner");
  mRefreshSpinner->setFixedWidth(60);
  mRefreshSpinner->hide();
  top->addWidget(mRefreshSpinner);
  // A link, so that it looks clickable beside the "Last checked" line.
  mRefreshButton = new LinkButton(text("Refresh"), this);
  mRefreshButton->setObjectName(QStringLiteral("refreshButton"));
  mRefreshButton->setToolTip(text("CheckForUpdates"));
  top->addWidget(mRefreshButton);
  top->addStretch(1);
  mAccountEmailLabel = pageLabel(QString(), this, "accountEmail");
  top->addWidget(mAccountEmailLabel);
  mSignInButton = new QPushButton(text("SignIn"), this);
  mSignInButton->setObjectName(QStringLiteral("signInButton"));
  top->addWidget(mSignInButton);
  layout->addLayout(top);

  mContainerView = new QStackedWidget(this);
  mContainerView->setObjectName(QStringLiteral("containerView"));
  mLoadingView = new QWidget(mContainerView);
  mLoadingView->setObjectName(QStringLiteral("loadingView"));
  auto* loading = new QVBoxLayout(mLoadingView);
  auto* loadingProgress = busySpinner(mLoadingView, "loadingProgress");
  loadingProgress->setMaximumWidth(200);
  loading->addStretch(1);
  loading->addWidget(loadingProgress, 0, Qt::AlignHCenter);
  loading->addStretch(1);
  mSubscriptionsView = new QScrollArea(mContainerView);
  mSubscriptionsView->setObjectName(QStringLiteral("subscriptionsView"));
  auto* scroll = static_cast<QScrollArea*>(mSubscriptionsView);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scrollsItsControls(scroll);
  auto* table = new QWidget(scroll);
  table->setObjectName(QStringLiteral("purchasedTable"));
  mTable = new QVBoxLayout(table);
  mTable->setContentsMargins(0, 0, 0, 0);
  mTable->setSpacing(0);
  mTable->addStretch(1);
  scroll->setWidget(table);
  mNoContentView = messageView(text("NoContentForDevice"), "noContentView", mContainerView);
  mRefreshView = messageView(text("RefreshToViewContent"), "refreshView", mContainerView);
  for (QWidget* view : {mLoadingView, mSubscriptionsView, mNoContentView, mRefreshView})
    mContainerView->addWidget(view);
  layout->addWidget(mContainerView, 1);

  layout->addWidget(pageLabel(text("Redeem"), this, "redeemTitle", title_level::kSubsection));
  auto* voucherCodeContainerView = new QWidget(this);
  voucherCodeContainerView->setObjectName(QStringLiteral("voucherCodeContainerView"));
  auto* voucher = new QVBoxLayout(voucherCodeContainerView);
  voucher->setContentsMargins(0, 0, 0, 0);
  mDiscountCodeWidget =
      new DiscountCodeWidget(text("EnterVoucherCode"), text("Redeem"), this, voucherCodeContainerView);
  voucher->addWidget(mDiscountCodeWidget);
  layout->addWidget(voucherCodeContainerView);

  connect(mRefreshButton, &QPushButton::clicked, this, &PurchasedDLCViewController::refreshPressed);
  connect(mSignInButton, &QPushButton::clicked, this, &PurchasedDLCViewController::signInPressed);

  mLastCheckDate = QDateTime::currentDateTime();
  mLastCheckTimer = new QTimer(this);
  mLastCheckTimer->setInterval(kLastCheckedIntervalMilliseconds);
  connect(mLastCheckTimer, &QTimer::timeout, this, &PurchasedDLCViewController::lastCheckedTimerTick);
  mLastCheckTimer->start();
  updateSignInStateWithITData(mParts.oauthUtil.retrieveItInfoForKey(storeKey(), nullptr));
  showLoadingSpinner();
  mListening.start();
}

PurchasedDLCViewController::~PurchasedDLCViewController() { mListening.stop(); }

QString PurchasedDLCViewController::title() const { return text("Purchased"); }

void PurchasedDLCViewController::setRedeemMinimumMilliseconds(int milliseconds) {
  gRedeemMinimumMilliseconds = milliseconds;
}

quint32 PurchasedDLCViewController::unitID() const { return mParts.device ? mParts.device->unitID() : 0; }

QString PurchasedDLCViewController::storeKey() const { return store_sign_in::keyOf(unitID()); }

QWidget* PurchasedDLCViewController::currentView() const { return mContainerView->currentWidget(); }

void PurchasedDLCViewController::showView(QWidget* view) { mContainerView->setCurrentWidget(view); }

void PurchasedDLCViewController::showLoadingSpinner() { showView(mLoadingView); }

PurchasedDLCItemViewController::Context PurchasedDLCViewController::rowContext() const {
  return {mParts.device, &mParts.client, mParts.navigation, mParts.banners};
}

// ---- loading

void PurchasedDLCViewController::loadSubscriptions(bool keepBanners) {
  mIsRefreshing = true;
  if (!keepBanners && mParts.banners) mParts.banners->dismissAllNotificationsForDevice(unitID());
  const int generation = ++mLoadGeneration;
  const quint32 unit = unitID();
  QPointer<PurchasedDLCViewController> self(this);
  performTypedRequest(
      std::make_shared<GetUnitDLCProductsDelegate>(unit, ServerUtil::composeLocaleForServer()),
      [self, unit, generation](const std::optional<DlcProductsResponse>& response, const std::optional<Error>& error) {
        if (!self || generation != self->mLoadGeneration) return;
        if (!response) {
          DLOG_WARN("PurchasedDLCViewController: error trying to get DLC products status for unit id: {}", unit);
          if (error) DLOG_WARN("PurchasedDLCViewController: Error: {}", error->localizedDescription());
          return self->displayErrorNotification();
        }
        self->productsArrived(*response);
      });
}

void PurchasedDLCViewController::productsArrived(const DlcProductsResponse& response) {
  // The rows of the load before are only compared with; the first load has none to compare.
  if (mHadProductsAnswer) {
    QStringList parts;
    for (const PurchasedDLCItemViewController* row : std::as_const(mRows)) parts << row->partNumber();
    mLastPartNumbers = parts;
  }
  mHadProductsAnswer = true;
  purchase_page::discardRows(mRows);
  mRows.clear();
  QStringList downloadable;
  for (const StoreProduct& product : response.downloadableContent()) downloadable << product.partNumber();
  for (const SafetyCameraSubscriptionStatus& status : response.safetyCameraSubscriptions()) {
    if (status.subscriptionStatus() == kSubscriptionStatusExpired)
      mRows << new PurchasedDLCItemViewController(status, rowContext());
    else if (status.subscriptionStatus() == kSubscriptionStatusActive)
      downloadable << status.dlcProducts().partNumber();
  }
  for (const StoreProduct& product : response.trafficSubscriptions())
    mRows << new PurchasedDLCItemViewController(product, mAccountInfo, std::nullopt, rowContext());
  if (!downloadable.isEmpty()) return loadDownloadDetails(response, downloadable);
  sortAndReloadPurchasedItems();
  startPendingTasks();
}

void PurchasedDLCViewController::loadDownloadDetails(const DlcProductsResponse& response,
                                                     const QStringList& downloadable) {
  const int generation = mLoadGeneration;
  const quint32 unit = unitID();
  QPointer<PurchasedDLCViewController> self(this);
  performTypedRequest(
      std::make_shared<DlcDownloadDetailsDelegate>(unit, ServerUtil::composeLocaleForServer(), downloadable),
      [self, unit, generation, response](const std::optional<DlcDownloadDetailsResponse>& details,
                                         const std::optional<Error>& error) {
        if (!self || generation != self->mLoadGeneration) return;
        if (!details) {
          DLOG_ERROR("PurchasedDLCViewController: error trying to get DLC download details for unit id: {}", unit);
          if (error && !error->localizedDescription().isEmpty()) DLOG_ERROR("Error: {}", error->localizedDescription());
          return self->displayErrorNotification();
        }
        for (const SafetyCameraSubscriptionStatus& status : response.safetyCameraSubscriptions()) {
          if (status.subscriptionStatus() != kSubscriptionStatusActive) continue;
          auto* row = new PurchasedDLCItemViewController(status, self->rowContext());
          const QString part = status.dlcProducts().partNumber();
          const auto& updates = details->safetyCameraUpdateDetails();
          const auto match = std::find_if(updates.begin(), updates.end(),
                                          [&](const SafetyCameraUpdate& u) { return u.partNumber() == part; });
          if (match != updates.end()) row->setSafetyCamUpdate(*match);
          else DLOG_WARN("PurchasedDLCViewController: could not find a matching DLC update for part no: {}", part);
          self->mRows << row;
        }
        for (const StoreProduct& product : response.downloadableContent()) {
          const auto& contents = details->downloadableContents();
          const auto match = std::find_if(contents.begin(), contents.end(), [&](const FirstPartyDlcDownloadDetails& d) {
            return d.partNumber().compare(product.partNumber(), Qt::CaseInsensitive) == 0;
          });
          if (match == contents.end()) continue;
          self->mRows << new PurchasedDLCItemViewController(product, std::nullopt, *match, self->rowContext());
        }
        self->sortAndReloadPurchasedItems();
        self->startPendingTasks();
      });
}

void PurchasedDLCViewController::sortAndReloadPurchasedItems() {
  if (mRows.isEmpty()) {
    showView(mNoContentView);
    return endRefresh(true);
  }
  // Plain comparison of the names: capitals before small letters, not by the locale.
  std::stable_sort(mRows.begin(), mRows.end(),
                   [](const PurchasedDLCItemViewController* a, const PurchasedDLCItemViewController* b) {
                     return a->displayName() < b->displayName();
                   });
  QWidget* table = mTable->parentWidget();
  int index = 0;
  for (PurchasedDLCItemViewController* row : std::as_const(mRows)) {
    row->setParent(table);
    mTable->insertWidget(index++, row);
    row->show();
  }
  // A bought map's row says what the device holds, as the device's last update check tells.
  const bool maps = std::any_of(mRows.begin(), mRows.end(), [](const PurchasedDLCItemViewController* row) {
    return row->productType() == kPurchasedTypeMap;
  });
  IPCServiceProtocol* service = maps ? mParts.client.service() : nullptr;
  if (const std::optional<UpdateGroup> group = service ? service->updatesForDevice(unitID()) : std::nullopt)
    for (PurchasedDLCItemViewController* row : std::as_const(mRows)) row->followUpdates(*group);
  showSubscriptionsView();
}

void PurchasedDLCViewController::updatesAvailable(const UpdateGroup& group) {
  if (group.deviceId() != unitID()) return;
  for (PurchasedDLCItemViewController* row : std::as_const(mRows)) row->followUpdates(group);
}

void PurchasedDLCViewController::showSubscriptionsView() {
  showView(mSubscriptionsView);
  endRefresh(true);
  for (PurchasedDLCItemViewController* row : std::as_const(mRows)) showTagIfNew(row);
}

void PurchasedDLCViewController::showTagIfNew(PurchasedDLCItemViewController* row) {
  if (!mLastPartNumbers || mLastPartNumbers->contains(row->partNumber())) return;
  row->showNewTag();
}

void PurchasedDLCViewController::startPendingTasks() {
  if (!mPartNumberToInstall) return;
  const QString part = *mPartNumberToInstall;
  mPartNumberToInstall.reset();
  const auto match = std::find_if(mRows.begin(), mRows.end(),
                                  [&](const PurchasedDLCItemViewController* row) { return row->partNumber() == part; });
  if (match != mRows.end()) (*match)->installItem();
}

void PurchasedDLCViewController::displayErrorNotification() {
  if (mHasFailed && mParts.banners)
    mParts.banners->postNotification(
        PageNotification::notificationForDevice(unitID(), text("ServerError"), kDeviceBannerType, kBannerDisplayError));
  mHasFailed = true;
  showView(mRefreshView);
  endRefresh(false);
}

void PurchasedDLCViewController::endRefresh(bool success) {
  if (!mIsRefreshing) return;
  mRefreshSpinner->hide();
  if (success) {
    mLastCheckedLabel->setText(lastCheckedText(text("JustNow")));
    mLastCheckDate = QDateTime::currentDateTime();
    if (!mLastCheckTimer->isActive()) mLastCheckTimer->start();
  }
  mIsRefreshing = false;
}

// The form of the dashboard's last-checked texts beside it: "Just now", "Today at 14:12", a date.
void PurchasedDLCViewController::lastCheckedTimerTick() {
  mLastCheckedLabel->setText(lastCheckedText(date_utilities::formattedString(mLastCheckDate)));
}

void PurchasedDLCViewController::refreshPressed() {
  mRefreshSpinner->show();
  loadSubscriptions(false);
}

// ---- sign-in

void PurchasedDLCViewController::updateSignInStateWithITData(const std::optional<ITServicesData>& data) {
  if (data) {
    mAccountInfo.customerGuid = store_sign_in::customerGuid(*data);
    mAccountInfo.email = data->email();
    mAccountEmailLabel->setText(data->email());
    mSignInButton->setText(text("SignOut"));
    mSignInButton->setToolTip(QString());
  } else {
    mAccountInfo.customerGuid.clear();
    mAccountInfo.email.clear();
    mAccountEmailLabel->clear();
    mSignInButton->setText(text("SignIn"));
    mSignInButton->setToolTip(text("SignInToSeePurchases"));
  }
}

void PurchasedDLCViewController::signInPressed() {
  if (!mAccountInfo.customerGuid.isEmpty()) {
    mParts.oauthUtil.deleteItInfoForKey(storeKey(), nullptr);
    updateSignInStateWithITData(std::nullopt);
    showLoadingSpinner();
    return refreshPressed();
  }
  QPointer<PurchasedDLCViewController> self(this);
  store_sign_in::showSheet(this, mParts.device, [self](const std::optional<ITServicesData>& result) {
    if (!self || !result) return;
    self->mParts.oauthUtil.storeItInfo(*result, self->storeKey(), nullptr);
    self->updateSignInStateWithITData(result);
    self->showLoadingSpinner();
    self->refreshPressed();
  });
}

// ---- vouchers

std::optional<QString> PurchasedDLCViewController::sanitizedVoucherCode(const QString& code) {
  static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9-]+$"));
  const QString trimmed = code.trimmed();
  if (!allowed.match(trimmed).hasMatch()) return std::nullopt;
  return trimmed;
}

void PurchasedDLCViewController::codeAdded(const QString& typed, AddedBlock block) {
  const std::optional<QString> code = sanitizedVoucherCode(typed);
  if (!code) {
    DLOG_INFO("PurchasedDLCViewController - a voucher code of other characters was refused");
    return block(false, kDiscountCodeKindVoucher);
  }
  DLOG_INFO("PurchasedDLCViewController - looking up voucher {}", maskedDiscountCode(*code));
  QPointer<PurchasedDLCViewController> self(this);
  performTypedRequest(
      std::make_shared<VoucherCodeDetailsDelegate>(*code),
      [self, code, block](const std::optional<VoucherCodeDetailsResponse>& details, const std::optional<Error>& error) {
        if (!self || !details || error || details->isRedeemed()) {
          DLOG_INFO("PurchasedDLCViewController - voucher {} cannot be redeemed", maskedDiscountCode(*code));
          return block(false, kDiscountCodeKindVoucher);
        }
        QList<SelectableItem> selectables;
        for (const RedeemableProduct& product : details->products())
          selectables << SelectableItem{product.name(),
                                        fillText(QStringLiteral("WlcFormatLabel"), {text("Download")}),
                                        product.shortDescription(),
                                        product.graphicUrl(),
                                        product.coverageImageUrl(),
                                        product.partNumber()};
        QWidget* page = self->mParts.navigation ? doors::open<doors::SelectItemPage>(
                                                      PageContext{self->mParts.navigation, self->mParts.banners},
                                                      {.selectables = selectables,
                                                       .requiresITLogin = true,
                                                       .numberToChoose = 1,
                                                       .unitId = self->unitID(),
                                                       .delegate = self.data()})
                                                : nullptr;
        if (!page) return block(false, kDiscountCodeKindVoucher);
        self->mVoucher = PendingVoucher{*code, details->type(), page};
        self->mParts.navigation->pushViewController(page, true);
        block(true, kDiscountCodeKindVoucher);
      });
}

void PurchasedDLCViewController::itemsChosen(const QStringList& identifiers) {
  if (!mVoucher || identifiers.isEmpty()) return;
  const std::optional<ITServicesData> tokens = mParts.oauthUtil.retrieveItInfoForKey(storeKey(), nullptr);
  if (tokens && !tokens->oauthInfo().accountIdleTimeExpired()) {
    return redeemProducts(store_sign_in::customerGuid(*tokens), unitID(), identifiers);
  }
  // No usable sign-in for this device: ask for one, then redeem; a failed one leaves the
  // choice page on its list.
  QPointer<PurchasedDLCViewController> self(this);
  store_sign_in::showSheet(this, mParts.device, [self, identifiers](const std::optional<ITServicesData>& result) {
    if (!self) return;
    if (!result) {
      QWidget* page = self->mVoucher ? self->mVoucher->choicePage.data() : nullptr;
      if (auto* choice = dynamic_cast<ItemChoicePage*>(page)) choice->returnToList();
      return;
    }
    self->mParts.oauthUtil.storeItInfo(*result, self->storeKey(), nullptr);
    self->updateSignInStateWithITData(result);
    self->redeemProducts(store_sign_in::customerGuid(*result), self->unitID(), identifiers);
  });
}

void PurchasedDLCViewController::redeemProducts(const QString& customerGuid, quint32 unitId,
                                                const QStringList& selected) {
  if (!mVoucher || mVoucher->code.isEmpty() || selected.isEmpty()) return;
  const qint64 startedAt = monotonicMilliseconds();
  DLOG_INFO("PurchasedDLCViewController - redeeming voucher {} for {}", maskedDiscountCode(mVoucher->code),
            selected.first());
  QPointer<PurchasedDLCViewController> self(this);
  performTypedRequest(
      std::make_shared<RedeemVoucherCodeDelegate>(mVoucher->code, selected.first(), customerGuid, unitId),
      [self, startedAt](const std::optional<std::monostate>&, const std::optional<Error>& error) {
        if (self) self->redemptionEnded(!error, startedAt);
      });
}

void PurchasedDLCViewController::redemptionEnded(bool success, qint64 startedAt) {
  const qint64 wait = std::max<qint64>(0, gRedeemMinimumMilliseconds - (monotonicMilliseconds() - startedAt));
  QPointer<PurchasedDLCViewController> self(this);
  QTimer::singleShot(int(wait), this, [self, success] {
    if (!self || !self->mVoucher) return;
    const VoucherCodeType type = self->mVoucher->type;
    if (!success) {
      DLOG_ERROR("Failed to redeem voucher.");
      if (self->mParts.banners)
        self->mParts.banners->postNotification(PageNotification::notificationForDevice(
            self->unitID(), text("FailedToRedeem"), kDeviceBannerType, kBannerDisplayError));
      self->popChoicePage();
    } else if (type == VoucherCodeType::DownloadableContent || type == VoucherCodeType::TrunnelfitjrDlc) {
      self->refreshPressed();
      self->popChoicePage();
    } else if (type == VoucherCodeType::Olvane) {
      self->popChoicePage();
      DialogRunner::shared().open(new OlvaneRedeemedWindowController(self->window()), self);
    } else {
      if (IPCServiceProtocol* service = self->mParts.client.service()) service->checkUpdatesForDevice(self->unitID());
      if (self->mParts.navigation) self->mParts.navigation->popToHome(true);
    }
    if (self) self->mVoucher.reset();
  });
}

void PurchasedDLCViewController::popChoicePage() {
  if (!mParts.navigation || !mVoucher || !mVoucher->choicePage) return;
  if (mParts.navigation->topViewController() == mVoucher->choicePage)
    mParts.navigation->popViewControllerAnimated(true);
}
