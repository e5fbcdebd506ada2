#include "client/UI/web-order/SelectDeviceViewController.h"

#include "client/IPC/PageListener.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/Doors/MarineDoors.h"
#include "client/UI/Shared/Doors/WebOrderDoors.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/GetAuthenticatedSSOURLDelegate.h"
#include "client/UI/Shared/KinexaTicketExchanger.h"
#include "client/UI/Shared/NavBarNotifications.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/ShopWidgets.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/UI/Util/PageLabels.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Util/WebLinks.h"
#include "client/UI/Util/WorkGroup.h"
#include "client/UI/Widgets/DefaultButton.h"
#include "client/UI/Widgets/Hover/HoverButton.h"
#include "client/UI/Widgets/KeyboardTile.h"
#include "client/UI/Widgets/PageFrame.h"
#include "client/Util/Colors.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/UIConstants.h"
#include "client/Util/UpdateUtilities.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/DeviceQueries.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/Shared/Query/Shop/ProductListQueries.h"
#include "core/Shared/Query/Voucher/VoucherQueries.h"
#include "core/oauth/OAuthUtil.h"
#include "core/oauth/TokenExchangeDelegates.h"
#include "core/util/LocaleHelper.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/TransferPace.h"

#include <QCoreApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStringDecoder>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

QString format(const char* key, const QStringList& arguments) { return fillText(QString::fromLatin1(key), arguments); }

constexpr int kGlobalBannerType = 0;
constexpr int kErrorBannerType = 3;
constexpr double kLongLoadingDelay = 5.0;
constexpr double kMinimumRegistration = 2.0;
constexpr double kFollowUpStep = 0.25;
constexpr double kChartDialogDelay = 0.35;
constexpr double kAlertDelay = 0.5;
// The sign-in page is a small form; more than this is not a page of the sign-in service.
constexpr qint64 kMaxSignInPageBytes = 2 * 1024 * 1024;

bool isDownloadableType(quint64 type) { return type == 4 || type == 6 || type == 7 || type == 13; }
constexpr quint64 kChartProductType = 6;

// A click anywhere on a device row chooses it.
class DeviceCell : public QWidget {
 public:
  DeviceCell(const ChooseDeviceModel& model, std::function<void()> chosen, QWidget* parent)
      : QWidget(parent), mChosen(std::move(chosen)) {
    setObjectName(QStringLiteral("DeviceCell"));
    setFixedHeight(SelectDeviceViewController::kDeviceRowHeight);
    setCursor(Qt::PointingHandCursor);
    keyboard_tile::install(this, [this] {
      if (mChosen) mChosen();
    });
    keyboard_tile::setName(this, model.displayName());
    const QColor fill =
        model.selected() ? Colors::sharedInstance().lightBlue.lighter(170) : Colors::sharedInstance().background;
    shop_widgets::fillBackground(this, fill);
    // The row's texts in the colour that stands out on its fill (a light blue stays light on a
    // dark desktop).
    QPalette ink = palette();
    ink.setColor(QPalette::WindowText, Colors::inkOn(fill));
    setPalette(ink);
    auto* line = new QHBoxLayout(this);
    auto* mark = new QLabel(model.selected() ? QStringLiteral("\u25C9") : QStringLiteral("\u25CB"), this);
    mark->setObjectName(QStringLiteral("selectedMark"));
    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("deviceImageView"));
    image->setFixedSize(kDeviceImage, kDeviceImage);
    if (!model.image().isNull())
      image->setPixmap(
          QPixmap::fromImage(model.image()).scaled(image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    auto* texts = new QVBoxLayout;
    texts->addWidget(pageLabel(model.displayName(), this, "deviceNicknameField", title_level::kItem));
    texts->addWidget(pageLabel(model.serialDisplay(), this, "serialNumberField"));
    line->addWidget(mark);
    line->addWidget(image);
    line->addLayout(texts, 1);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && mChosen) mChosen();
  }

 private:
  static constexpr int kDeviceImage = SelectDeviceViewController::kDeviceRowHeight - 12;
  std::function<void()> mChosen;
};

// Runs `work` on the main thread after `seconds` (scaled), whatever becomes of the page.
void later(double seconds, std::function<void()> work) {
  QTimer::singleShot(UIConstants::scaledMilliseconds(seconds), QCoreApplication::instance(), std::move(work));
}

}  // namespace

SelectDeviceViewController::SelectDeviceViewController(WebPurchaseInfo purchaseInfo, PageContext context,
                                                       ServiceClient& client, OAuthUtil& oauthUtil, QWidget* parent)
    : QWidget(parent),
      mPurchaseInfo(std::move(purchaseInfo)),
      mContext(context),
      mClient(client),
      mOAuthUtil(oauthUtil),
      mListening(mClient, std::make_shared<PageListener>(this)) {
  PageFrame frame(this, kSelectDevicePage, QString());
  frame.margins(margin_set::kPage);
  QVBoxLayout* layout = frame.column();
  layout->addWidget(pageLabel(text("SelectADevice"), this, "headerText", title_level::kPage));
  layout->addWidget(pageLabel(text("SelectADeviceOneDownload"), this, "subTitleText", 0.0, true));
  mSpinner = shop_widgets::busyIndicator(this, "spinner");
  layout->addWidget(mSpinner, 0, Qt::AlignHCenter);
  mDelayedWaitText = pageLabel(text("WaitAMoment"), this, "delayedWaitText");
  mDelayedWaitText->setAlignment(Qt::AlignCenter);
  layout->addWidget(mDelayedWaitText);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("devicesScrollView"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  mTable = new QWidget(scroll);
  mTable->setObjectName(QStringLiteral("tableView"));
  mRows = new QVBoxLayout(mTable);
  mRows->setContentsMargins(0, 0, 0, 0);
  mRows->setSpacing(1);
  scroll->setWidget(mTable);
  layout->addWidget(scroll, 1);
  QPushButton* cancelButton = frame.addButton(new QPushButton(text("Cancel"), this), "cancelBtn");
  mContinueButton = frame.addButton(new QPushButton(text("Continue"), this), "continueBtn");
  default_button::set(this, mContinueButton);
  connect(cancelButton, &QPushButton::clicked, this, &SelectDeviceViewController::cancelBtnPressed);
  connect(mContinueButton, &QPushButton::clicked, this, &SelectDeviceViewController::continueBtnPressed);
  mTable->hide();
  setLoading(false);
}

SelectDeviceViewController::~SelectDeviceViewController() {
  if (mContext.notificationCenter) {
    if (mBanner) mContext.notificationCenter->dismissNotification(mBanner);
    if (mErrorNotification) mContext.notificationCenter->dismissNotification(mErrorNotification);
  }
}

// ---- Appearance

void SelectDeviceViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  mOnScreen = true;
  mListening.start();
  if (mLoadStarted) return;
  mLoadStarted = true;
  scheduleLongLoading();
  setLoading(true);
  if (mContext.notificationCenter) {
    mBanner = PageNotification::notificationWithDisplayText(QString(), kGlobalBannerType, kBannerDisplayPlain,
                                                            QString(), nullptr, false);
    mContext.notificationCenter->postNotification(mBanner);
  }
  auto group = WorkGroup::create();
  startLoadingOrderInfo(group);
  QPointer<SelectDeviceViewController> self(this);
  group->notify([self] {
    if (self) self->orderInfoLoaded();
  });
}

void SelectDeviceViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;
  mOnScreen = false;
  if (mContext.notificationCenter) {
    if (mBanner) mContext.notificationCenter->dismissNotification(mBanner);
    if (mErrorNotification) mContext.notificationCenter->dismissNotification(mErrorNotification);
  }
  mListening.stop();
}

void SelectDeviceViewController::setLoading(bool loading) {
  mLoading = loading;
  mSpinner->setVisible(loading);
  mDelayedWaitText->setVisible(mLoading && mLongLoading);
  updateContinueState();
  emit loadingChanged();
}

void SelectDeviceViewController::setLongLoading(bool longLoading) {
  mLongLoading = longLoading;
  mDelayedWaitText->setVisible(mLoading && mLongLoading);
  emit loadingChanged();
}

void SelectDeviceViewController::scheduleLongLoading() {
  const int generation = ++mLongLoadingGeneration;
  QPointer<SelectDeviceViewController> self(this);
  QTimer::singleShot(UIConstants::scaledMilliseconds(kLongLoadingDelay), this, [self, generation] {
    if (self && self->mLongLoadingGeneration == generation) self->setLongLoading(true);
  });
}

void SelectDeviceViewController::updateContinueState() {
  // Continue needs a chosen device that is still listed.
  const bool listed = mSelectedDevice && mDeviceModels.contains(mSelectedDevice);
  mContinueButton->setEnabled(!mLoading && listed);
}

// ---- Stage 1: the order and the store customer

void SelectDeviceViewController::startLoadingOrderInfo(const std::shared_ptr<WorkGroup>& group) {
  QPointer<SelectDeviceViewController> self(this);
  group->enter();
  performTypedRequest(
      std::make_shared<GetOrderDetailsDelegate>(mPurchaseInfo.orderId, mPurchaseInfo.locale),
      [self, group](const std::optional<OrderDetailsResponse>& order, const std::optional<Error>& error) {
        if (self) {
          if (!order) {
            DLOG_ERROR("SelectDeviceViewController: order details failed: {}",
                       error ? error->localizedDescription() : QStringLiteral("no answer"));
            self->mHadLoadingServerErrors = true;
          } else {
            self->mOrderStatus = order->orderStatus();
            // The first product of the ordered part number decides; later ones are not looked at.
            const auto it =
                std::find_if(order->products().cbegin(), order->products().cend(),
                             [&](const StoreProduct& p) { return p.partNumber() == self->mPurchaseInfo.partNumber; });
            if (it != order->products().cend() && isDownloadableType(it->productType())) self->mProduct = *it;
          }
        }
        group->leave();
      });

  group->enter();
  auto failed = [self, group](const char* step, const std::optional<Error>& error) {
    DLOG_ERROR("SelectDeviceViewController: {} failed: {}", step,
               error ? error->localizedDescription() : QStringLiteral("no answer"));
    if (self) self->mHadLoadingServerErrors = true;
    group->leave();
  };
  performTypedRequest(
      std::make_shared<ServicesAutoLoginDelegate>(mPurchaseInfo.loginToken, mPurchaseInfo.service.toString()),
      [self, group, failed](const std::optional<QString>& ticket, const std::optional<Error>& error) {
        if (!self || !ticket) return failed("auto-login", error);
        performTypedRequest(std::make_shared<ServicesTicketToTokenDelegate>(*ticket), [self, group, failed](
                                                                                          const std::optional<
                                                                                              ServicesOAuthInfo>& oauth,
                                                                                          const std::optional<Error>&
                                                                                              error) {
          if (!self || !oauth) return failed("ticket exchange", error);
          self->mServicesOAuth = oauth;
          performTypedRequest(std::make_shared<DodozeCustomerDelegate>(*oauth), [self, group, failed](
                                                                                    const std::optional<
                                                                                        DodozeCustomerInfo>& customer,
                                                                                    const std::optional<Error>& error) {
            if (!self || !customer) return failed("customer", error);
            self->mAccountInfo = CustomerAccountInfo{customer->customerId, self->mPurchaseInfo.locale, customer->email};
            group->leave();
          });
        });
      });
}

void SelectDeviceViewController::orderInfoLoaded() {
  if (mHadLoadingServerErrors) return exitAndShowServerError();
  if (!mProduct || mOrderStatus == QLatin1String("canceled")) return exitAndShowCustServiceError();
  if (mProduct->productType() == kChartProductType) return startChartPath();
  auto group = WorkGroup::create();
  startLoadingDevices(group);
  QPointer<SelectDeviceViewController> self(this);
  group->notify([self] {
    if (self) self->showLoadedInformation();
  });
}

// ---- Stage 2: the devices that can take the product

void SelectDeviceViewController::startLoadingDevices(const std::shared_ptr<WorkGroup>& group) {
  group->enter();
  mDeviceModels.clear();
  mDisconnectedModels.clear();
  QList<ClientDevice> candidates;
  if (IPCServiceProtocol* service = mClient.service()) {
    candidates = service->getDevices();
    for (const ClientDeviceInfo& detected : service->getNewDevices()) {
      const bool known = detected.connected() && !detected.imagePath().isEmpty() && detected.capabilities() &&
                         !detected.capabilities()->isUnspecified() && detected.isSupportedByKinexaSet();
      if (!known) continue;
      if (const auto full = service->getFullDevice(detected.unitID())) candidates << *full;
    }
  }
  QPointer<SelectDeviceViewController> self(this);
  for (const ClientDevice& candidate : candidates) {
    group->enter();
    performTypedRequest(
        std::make_shared<GetCompatibleProductsDelegate>(candidate.unitID(), QStringList{mPurchaseInfo.partNumber},
                                                        mPurchaseInfo.locale),
        [self, group, candidate](const std::optional<ProductsResponse>& products, const std::optional<Error>& error) {
          if (self) {
            if (!products) {
              DLOG_ERROR("SelectDeviceViewController: compatible products of {} failed: {}", candidate.unitID(),
                         error ? error->localizedDescription() : QStringLiteral("no answer"));
              self->mHadLoadingServerErrors = true;
            } else if (!products->downloadableContent().isEmpty() || !products->subscriptions().isEmpty()) {
              self->addDeviceModel(candidate);
            }
          }
          group->leave();
        });
  }
  group->leave();
}

void SelectDeviceViewController::addDeviceModel(const ClientDevice& device) {
  auto model = std::make_shared<ChooseDeviceModel>(device);
  if (device.connected()) mDeviceModels << model;
  else mDisconnectedModels << model;
}

void SelectDeviceViewController::showLoadedInformation() {
  if (!mOnScreen) return;
  auto byName = [](const DeviceModel& a, const DeviceModel& b) { return a->displayName() < b->displayName(); };
  std::stable_sort(mDeviceModels.begin(), mDeviceModels.end(), byName);
  std::stable_sort(mDisconnectedModels.begin(), mDisconnectedModels.end(), byName);
  mDeviceModels << mDisconnectedModels;
  mDisconnectedModels.clear();
  if (!mDeviceModels.isEmpty()) {
    mDeviceModels.first()->setSelected(true);
    mSelectedDevice = mDeviceModels.first();
  }
  if (mHadLoadingServerErrors) return exitAndShowServerError();
  if (!mProduct || mOrderStatus == QLatin1String("canceled")) return exitAndShowCustServiceError();
  reloadTable();
  setLoading(false);
  if (mContext.notificationCenter) {
    if (mBanner) mContext.notificationCenter->dismissNotification(mBanner);
    mBanner =
        PageNotification::notificationWithDisplayText(format("PurchasedContent", {mProduct->name()}), kGlobalBannerType,
                                                      kBannerDisplayShop, QString(), nullptr, false);
    mContext.notificationCenter->postNotification(mBanner);
  }
}

// ---- The table

int SelectDeviceViewController::numberOfRows() const {
  return mDeviceModels.isEmpty() ? 2 : int(mDeviceModels.size()) + 1;
}

QString SelectDeviceViewController::cellIdentifierOfRow(int row) const {
  if (mDeviceModels.isEmpty())
    return row == 0 ? QStringLiteral("NoCompatibleDevicesCell") : QStringLiteral("AddADeviceCell");
  return row < mDeviceModels.size() ? QStringLiteral("DeviceCell") : QStringLiteral("AddADeviceCell");
}

int SelectDeviceViewController::heightOfRow(int row) const {
  return !mDeviceModels.isEmpty() && row >= 0 && row < mDeviceModels.size() ? kDeviceRowHeight : kOtherRowHeight;
}

void SelectDeviceViewController::reloadTable() {
  while (QLayoutItem* item = mRows->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  if (mDeviceModels.isEmpty()) {
    auto* none = pageLabel(text("NoCompatibleDevicesPluggedIn"), mTable, "NoCompatibleDevicesCell");
    none->setFixedHeight(kOtherRowHeight);
    mRows->addWidget(none);
  }
  for (int row = 0; row < mDeviceModels.size(); ++row) {
    QPointer<SelectDeviceViewController> self(this);
    mRows->addWidget(new DeviceCell(
        *mDeviceModels.at(row),
        [self, row] {
          if (self) self->deviceSelected(row);
        },
        mTable));
  }
  auto* add = new LinkButton(text("AddADevice"), mTable);
  add->setObjectName(QStringLiteral("AddADeviceCell"));
  add->setFixedHeight(kOtherRowHeight);
  connect(add, &QPushButton::clicked, this, &SelectDeviceViewController::addButtonPressed);
  mRows->addWidget(add);
  mRows->addStretch(1);
  mTable->show();
  updateContinueState();
}

void SelectDeviceViewController::deviceSelected(int row) {
  if (row < 0 || row >= mDeviceModels.size()) return;
  for (int i = 0; i < mDeviceModels.size(); ++i) mDeviceModels.at(i)->setSelected(i == row);
  mSelectedDevice = mDeviceModels.at(row);
  reloadTable();
}

void SelectDeviceViewController::addButtonPressed() {
  QList<quint32> blacklist;
  for (const DeviceModel& model : mDeviceModels) blacklist << model->device().unitID();
  QDialog* window =
      doors::open<doors::AddDeviceWindow>(this, {.purchaseInfo = mPurchaseInfo, .unitIdBlacklist = blacklist});
  if (!window) return;
  DialogRunner::shared().open(window, this, [this, window](int) {
    const auto* found = dynamic_cast<const DeviceFoundWindow*>(window);
    deviceFound(found ? found->compatibleDevice() : std::nullopt,
                found && found->error() ? found->error()->localizedDescription() : QString());
  });
}

void SelectDeviceViewController::deviceFound(const std::optional<ClientDevice>& device, const QString& error) {
  if (device) {
    const ClientDevice& added = *device;
    DLOG_INFO("SelectDeviceViewController: Device {} added", added.unitID());
    mDeviceModels.insert(0, std::make_shared<ChooseDeviceModel>(added));
    if (mHadLoadingServerErrors) return exitAndShowServerError();
    deviceSelected(0);
    return;
  }
  if (!error.isEmpty()) {
    DLOG_ERROR("SelectDeviceViewController: Error getting new device: {}", error);
    return exitAndShowServerError();
  }
  DLOG_INFO("SelectDeviceViewController: Add device canceled");
}

void SelectDeviceViewController::newDeviceDisconnected(const ClientDeviceInfo& device) {
  const auto it = std::find_if(mDeviceModels.begin(), mDeviceModels.end(),
                               [&](const DeviceModel& model) { return model->device().unitID() == device.unitID(); });
  if (it == mDeviceModels.end()) return;
  const bool wasChosen = *it == mSelectedDevice;
  mDeviceModels.erase(it);
  if (wasChosen) {
    mSelectedDevice.reset();
    if (!mDeviceModels.isEmpty()) return deviceSelected(0);
  }
  reloadTable();
}

// ---- Leaving

void SelectDeviceViewController::cancelBtnPressed() {
  if (mContext.navigationController) mContext.navigationController->popToRootViewControllerAnimated(true);
}

void SelectDeviceViewController::exitAndShowServerError() {
  const PageContext context = mContext;
  if (context.navigationController) context.navigationController->popToRootViewControllerAnimated(true);
  if (context.notificationCenter)
    context.notificationCenter->postNotification(
        PageNotification::notificationWithDisplayText(text("ServerError"), kErrorBannerType, kBannerDisplayError));
}

void SelectDeviceViewController::exitAndShowCustServiceError() {
  QPointer<NavigationController> navigation(mContext.navigationController);
  if (navigation) navigation->popToRootViewControllerAnimated(true);
  later(kAlertDelay, [navigation] {
    AlertSpec alert{
        QStringLiteral("OrderProblem"), QStringLiteral("ContactCustomerCareForMoreInfo"), {QStringLiteral("OkButton")}};
    alert.extraButtonText = text("ContactUs");
    if (!navigation) return;
    DialogRunner::shared().ask(alert, navigation->view(), [](int answer) {
      if (answer == 1) web_links::openWebLink(web_links::urlFromSetting(client_settings::kProductSupportPageURLKey));
    });
  });
}

void SelectDeviceViewController::showRegistrationError() {
  if (!mContext.notificationCenter) return;
  if (mErrorNotification) mContext.notificationCenter->dismissNotification(mErrorNotification);
  mErrorNotification = PageNotification::notificationWithDisplayText(text("HavingTroubleAddingDevice"),
                                                                     kErrorBannerType, kBannerDisplayError);
  mContext.notificationCenter->postNotification(mErrorNotification);
}

// ---- Continue

void SelectDeviceViewController::confirmAccount(const QString& informative, std::function<void(bool)> decided) {
  AlertSpec alert{
      QStringLiteral("WebOrderConfirmTitle"), QString(), {QStringLiteral("Continue"), QStringLiteral("Cancel")}};
  alert.informativeText = informative;
  DialogRunner::shared().ask(alert, this, [decided = std::move(decided)](int answer) { decided(answer == 0); });
}

bool SelectDeviceViewController::selectedDeviceIsNew() const {
  if (!mSelectedDevice) return false;
  IPCServiceProtocol* service = mClient.service();
  if (!service) return false;
  const quint32 unit = mSelectedDevice->device().unitID();
  const QList<ClientDeviceInfo> detected = service->getNewDevices();
  return std::any_of(detected.cbegin(), detected.cend(),
                     [unit](const ClientDeviceInfo& d) { return d.unitID() == unit; });
}

void SelectDeviceViewController::continueBtnPressed() {
  if (mLoading) return;
  if (!mSelectedDevice || !mDeviceModels.contains(mSelectedDevice) || !mAccountInfo || !mServicesOAuth) return;
  const DeviceModel kept = mSelectedDevice;
  const auto device = std::make_shared<const ClientDevice>(kept->device());
  // Any web page can open the order's link: the user says whether this account gets the device.
  confirmAccount(format("WebOrderConfirmDevice", {mAccountInfo->email, kept->displayName()}), [this, kept](bool yes) {
    if (yes && !mLoading) registerDevice(kept);
  });
}

void SelectDeviceViewController::registerDevice(const DeviceModel& kept) {
  const auto device = std::make_shared<const ClientDevice>(kept->device());
  setLoading(true);
  setLongLoading(false);
  DLOG_INFO("SelectDeviceViewController: Continue button pressed for device {}", device->unitID());
  scheduleLongLoading();
  mRegistrationGroup = WorkGroup::create();
  auto group = mRegistrationGroup;
  group->enter();
  QTimer::singleShot(UIConstants::scaledMilliseconds(kMinimumRegistration), this, [group] { group->leave(); });
  mKinexaRegistrationFailed = false;
  if (mAccountInfo->email.compare(device->registrationEmail(), Qt::CaseInsensitive) != 0) {
    group->enter();
    if (device->isSupportedByKinexa()) {
      DLOG_INFO("SelectDeviceViewController: Registering with Kinexa");
      registerWithKinexa(device);
    } else {
      DLOG_INFO("SelectDeviceViewController: Registering with Ardley");
      performTypedRequest(
          std::make_shared<RegisterDeviceDelegate>(UnitDescription::fromDevice(*device), mAccountInfo->email, false),
          [group](const std::optional<std::monostate>&, const std::optional<Error>& error) {
            if (error)
              DLOG_ERROR("SelectDeviceViewController: Error registering device: {}", error->localizedDescription());
            group->leave();
          });
    }
  }
  QPointer<SelectDeviceViewController> self(this);
  group->notify([self, kept] {
    if (self) self->registrationStepEnded(kept);
  });
}

std::optional<QString> SelectDeviceViewController::serviceTicketInPage(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("serviceTicket: '(.+)'"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch() || match.captured(1).isEmpty()) return std::nullopt;
  return match.captured(1);
}

void SelectDeviceViewController::registerWithKinexa(const std::shared_ptr<const ClientDevice>& device) {
  QPointer<SelectDeviceViewController> self(this);
  auto group = mRegistrationGroup;
  auto fail = [self, group] {
    if (self) {
      self->mKinexaRegistrationFailed = true;
      self->showRegistrationError();
    }
    group->leave();
  };
  performTypedRequest(
      std::make_shared<GetAuthenticatedSSOURLDelegate>(ServerUtil::ssoEmbedURL().toString(),
                                                       mServicesOAuth->accessToken(), mAccountInfo->customerGuid),
      [self, device, fail](const std::optional<QUrl>& url, const std::optional<Error>&) {
        if (!self) return fail();
        if (!url) return fail();
        if (!self->mNetwork) self->mNetwork = new QNetworkAccessManager(self);
        QNetworkReply* reply = self->mNetwork->get(QNetworkRequest(*url));
        platform::watchTransferPace(reply, 0);
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
          if (received > kMaxSignInPageBytes) reply->abort();
        });
        QObject::connect(reply, &QNetworkReply::finished, self, [self, reply, device] {
          reply->deleteLater();
          std::optional<QString> page;
          if (reply->error() == QNetworkReply::NoError) {
            const QByteArray body = reply->readAll();
            QStringDecoder decoder(QStringDecoder::Utf8);
            const QString decoded = decoder(body);
            if (!body.isEmpty() && !decoder.hasError()) page = decoded;
          } else {
            DLOG_ERROR("SelectDeviceViewController: Error loading SSO embed");
            DLOG_ERROR("SelectDeviceViewController: Error: {}", reply->errorString());
          }
          if (self) self->ssoPageLoaded(device, page);
        });
      });
}

void SelectDeviceViewController::ssoPageLoaded(const std::shared_ptr<const ClientDevice>& device,
                                               const std::optional<QString>& page) {
  auto group = mRegistrationGroup;
  auto fail = [this, group] {
    mKinexaRegistrationFailed = true;
    showRegistrationError();
    group->leave();
  };
  if (!page) {
    DLOG_ERROR("SelectDeviceViewController: Error loading SSO embed");
    return fail();
  }
  const auto ticket = serviceTicketInPage(*page);
  if (!ticket) {
    // The page was fetched with the customer's token: its text stays out of the log.
    DLOG_ERROR("SelectDeviceViewController: No ticket found in SSO HTML ({} characters)", page->size());
    return fail();
  }
  mTicketExchanger = std::make_unique<KinexaTicketExchanger>(mClient, this, false, std::nullopt, device);
  mTicketExchanger->startSsoTicketExchange(*ticket);
}

void SelectDeviceViewController::completedWithStatus(int status, const std::optional<Error>&) {
  switch (status) {
    case kSsoCompletionSuccess:
      DLOG_INFO("SelectDeviceViewController - Kinexa registration completed successfully");
      break;
    case kSsoCompletionCancelled: DLOG_INFO("SelectDeviceViewController - Kinexa registration cancelled"); break;
    case kSsoCompletionFailedWithRetry:
      DLOG_INFO("SelectDeviceViewController - Kinexa registration failed with retry");
      showRegistrationError();
      break;
    default:
      DLOG_INFO("SelectDeviceViewController - Kinexa registration completed with unknown status");
      showRegistrationError();
      break;
  }
  mKinexaRegistrationFailed = status != kSsoCompletionSuccess;
  // The exchanger is done; it goes once its own report has returned.
  if (mTicketExchanger) mTicketExchanger.release()->deleteLater();
  if (mRegistrationGroup) mRegistrationGroup->leave();
}

void SelectDeviceViewController::registrationStepEnded(const DeviceModel& kept) {
  if (mSelectedDevice != kept || !mDeviceModels.contains(kept)) {
    DLOG_INFO("SelectDeviceViewController: Device disconnected during registration");
    showRegistrationError();
    return setLoading(false);
  }
  if (mKinexaRegistrationFailed) return setLoading(false);
  const quint32 unit = kept->device().unitID();
  IPCServiceProtocol* service = mClient.service();
  if (service && selectedDeviceIsNew()) service->addDevice(unit);
  const ITServicesData session(*mServicesOAuth, mAccountInfo->email, QString(), mAccountInfo->customerGuid);
  Error error;
  if (!mOAuthUtil.storeItInfo(session, QString::number(unit), &error))
    DLOG_WARN("SelectDeviceViewController: the store sign-in of {} is not kept: {}", unit,
              error.localizedDescription());
  if (service) service->setDeviceRegistrationEmail(mAccountInfo->email, unit);
  navigateToPendingPage();
}

// ---- The follow-up

void SelectDeviceViewController::navigateToPendingPage() {
  if (mContext.notificationCenter && mBanner) mContext.notificationCenter->dismissNotification(mBanner);
  // Opening the dashboard takes this page off the stack: each step holds what it needs.
  const quint32 unit = mSelectedDevice->device().unitID();
  const QString model = mSelectedDevice->device().model();
  const bool kinexa = mSelectedDevice->device().isSupportedByKinexa();
  const bool pending = mOrderStatus.compare(QLatin1String("pending"), Qt::CaseInsensitive) == 0;
  const QString partNumber = mPurchaseInfo.partNumber;
  const PageContext context = mContext;
  QPointer<NavigationController> navigation(mContext.navigationController);
  ServiceClient* client = &mClient;
  later(kFollowUpStep, [=] {
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kNavigateToDeviceNotification),
        QVariantMap{{QString::fromLatin1(kNavigateToDeviceNotificationDeviceKey), unit},
                    {QString::fromLatin1(kNavigateToDeviceNotificationSyncKey), false}});
    later(kFollowUpStep, [=] {
      if (!navigation) return;
      QWidget* manage = doors::open<doors::ManageDevicePage>(context, {.partNumberNewItem = partNumber});
      if (manage) navigation->pushViewController(manage, true);
      later(kFollowUpStep, [=] {
        // The device counts as new while the service still lists it among its new devices.
        bool isNew = false;
        if (IPCServiceProtocol* service = client->service()) {
          const QList<ClientDeviceInfo> detected = service->getNewDevices();
          isNew = std::any_of(detected.cbegin(), detected.cend(),
                              [unit](const ClientDeviceInfo& d) { return d.unitID() == unit; });
        }
        const QString added = format(kinexa ? "AlsoAddedDeviceToOstrelKinexa" : "AlsoAddedDeviceToOstrel", {model});
        QWidget* parent = navigation ? navigation->view() : nullptr;
        if (pending) {
          AlertSpec alert{QStringLiteral("OrderProcessingSentence"), QString(), {QStringLiteral("OkButton")}};
          const QString ready = format("ContentReadyEmail", {model});
          alert.informativeText = isNew ? QStringLiteral("%1\n\n%2").arg(ready, added) : ready;
          DialogRunner::shared().ask(alert, parent);
        } else if (isNew) {
          AlertSpec alert{QStringLiteral("ReadyToInstallHeader"), QString(), {QStringLiteral("OkButton")}};
          alert.informativeText = added;
          DialogRunner::shared().ask(alert, parent);
        }
      });
    });
  });
}

// ---- Charts

void SelectDeviceViewController::startChartPath() {
  IPCServiceProtocol* service = mClient.service();
  if (!service) return exitAndShowServerError();
  mAwaitingAccount = true;
  service->getAccount(GetAccountRequest{mAccountInfo->customerGuid, true});
}

void SelectDeviceViewController::getAccountComplete(const std::optional<GetAccountResponse>& response) {
  if (!mOnScreen || !mAwaitingAccount) return;
  if (response && response->account.customerGuid() != mAccountInfo->customerGuid) return;
  mAwaitingAccount = false;
  if (response) return navigateToChartsPage();
  // Any web page can open the order's link: the user says whether this account is added.
  confirmAccount(format("WebOrderConfirmCharts", {mAccountInfo->email}), [this](bool yes) {
    if (!yes) return cancelBtnPressed();
    addTheAccount();
  });
}

void SelectDeviceViewController::addTheAccount() {
  const QString locale = mAccountInfo->localeCode;
  const Account account(mAccountInfo->customerGuid, mAccountInfo->email, text("Vessel"),
                        WlcCountry{LocaleHelper::getFriendlyLocale(locale).value_or(locale), locale});
  IPCServiceProtocol* service = mClient.service();
  if (!service) return exitAndShowServerError();
  mAwaitingAddAccount = true;
  service->addAccount(AddAccountRequest{account});
}

void SelectDeviceViewController::addAccountComplete(const std::optional<AddAccountResponse>& response) {
  if (!mOnScreen || !mAwaitingAddAccount) return;
  if (!response) {
    // The account could not be added: waiting on would never end.
    mAwaitingAddAccount = false;
    DLOG_ERROR("SelectDeviceViewController: the marine account could not be added");
    return exitAndShowServerError();
  }
  if (response->account.customerGuid() != mAccountInfo->customerGuid) return;
  mAwaitingAddAccount = false;
  Error error;
  if (!mOAuthUtil.storeInfo(*mServicesOAuth, mAccountInfo->customerGuid, &error))
    DLOG_WARN("Could not store account info to key chain");
  mAccount = response->account;
  mAddedVesselIsNew = true;
  navigateToChartsPage();
}

void SelectDeviceViewController::navigateToChartsPage() {
  if (mContext.notificationCenter && mBanner) mContext.notificationCenter->dismissNotification(mBanner);
  const QString guid = mAccountInfo->customerGuid;
  const bool pending = mOrderStatus.compare(QLatin1String("pending"), Qt::CaseInsensitive) == 0;
  const bool complete = mOrderStatus.compare(QLatin1String("complete"), Qt::CaseInsensitive) == 0;
  const bool addedVesselIsNew = mAddedVesselIsNew;
  const StoreProduct product = *mProduct;
  const PageContext context = mContext;
  QPointer<NavigationController> navigation(mContext.navigationController);
  later(kFollowUpStep, [=] {
    platform::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(kNavigateToAccountNotification),
        QVariantMap{{QString::fromLatin1(kNavigateToAccountNotificationAccountKey), guid}});
    if (navigation && (pending || complete)) {
      const doors::ChartsPage::Args arguments = pending
                                                    ? doors::ChartsPage::Args{.pendingProductName = product.name()}
                                                    : doors::ChartsPage::Args{.newPartNumbers = {product.partNumber()}};
      if (QWidget* charts = doors::open<doors::ChartsPage>(context, arguments))
        navigation->pushViewController(charts, true);
    }
    later(kChartDialogDelay, [=] {
      QWidget* parent = navigation ? navigation->view() : nullptr;
      const QString vessel = text("AlsoAddedVesselToOstrel");
      if (pending) {
        AlertSpec alert{QStringLiteral("OrderProcessingSentence"), QString(), {QStringLiteral("OkButton")}};
        const QString ready = text("ChartsReadyEmail");
        alert.informativeText = addedVesselIsNew ? QStringLiteral("%1\n\n%2").arg(ready, vessel) : ready;
        DialogRunner::shared().ask(alert, parent);
      } else if (complete && addedVesselIsNew) {
        AlertSpec alert{QStringLiteral("ReadyToDownloadHeader"), QString(), {QStringLiteral("OkButton")}};
        alert.informativeText = vessel;
        DialogRunner::shared().ask(alert, parent);
      }
    });
  });
}
