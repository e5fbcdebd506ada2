#include "client/UI/Manage/ManageDeviceViewController.h"

#include "client/IPC/FunctionListener.h"
#include "client/UI/Manage/GeneralInfo/GeneralInfoViewController.h"
#include "client/UI/Manage/Privacy/PrivacyViewController.h"
#include "client/UI/Manage/Purchased/PurchasedDLCViewController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Shared/BannerBar.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/SyncSummary.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/OstrelImages.h"
#include "client/UI/Widgets/PlainViews.h"
#include "client/Util/Colors.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/KinexaRegistration/KinexaUserQueries.h"
#include "core/Shared/Query/ServerRequest.h"
#include "core/oauth/OAuthUtil.h"
#include "core/operation/DeviceOpProgress.h"
#include "platform/Log.h"

#include <QIcon>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

constexpr int kPartiallySuspendedRole = 5;
constexpr char kGeneralInfoTab[] = "GeneralInfoViewController";
constexpr char kUtilitiesTab[] = "UtilitiesViewController";

}  // namespace

ManageDeviceViewController::ManageDeviceViewController(DeviceTabParts parts, Arguments arguments, QWidget* parent)
    : BackButtonPage(parent),
      mParts(std::move(parts)),
      mArguments(std::move(arguments)),
      mReplies(std::make_shared<FunctionListener>(this)),
      mListening(mParts.client, mReplies) {
  setObjectName(QString::fromLatin1(kManageDevicePage));
  const PageTabs tabs = makePageTabs(this, 0);
  mTabControl = tabs.tabControl;
  mTabView = tabs.tabView;

  mGeneralInfo = new GeneralInfoViewController(mParts, mTabView);
  addTab(QString::fromLatin1(kGeneralInfoTab), mGeneralInfo->title(), mGeneralInfo->imageName(), mGeneralInfo);
  mUtilities = new UtilitiesViewController(mParts, mTabView);
  addTab(QString::fromLatin1(kUtilitiesTab), mUtilities->title(), mUtilities->imageName(), mUtilities);
  if (mParts.device && mParts.device->capabilities() && mParts.device->capabilities()->supportsDlcPurchases()) {
    if (QWidget* purchased = doors::open<doors::PurchasedContentPage>(
            PageContext{mParts.navigation, mParts.banners}, {.unitId = mParts.device->unitID(),
                                                             .partNumberNewItem = mArguments.partNumberNewItem,
                                                             .partNumberToInstall = mArguments.partNumberToInstall}))
      addTab(QString::fromLatin1(kPurchasedContentTab), text("Purchased"),
             QStringLiteral("Ostrel_Tab_Icon_Cart_Normal"), purchased);
  }
  auto* privacy = new PrivacyViewController(mParts, mTabView);
  addTab(QString::fromLatin1(kPrivacyPage), privacy->title(), privacy->imageName(), privacy);
  setupTabs();

  mReplies->onGetConsentComplete = [this](const std::optional<GetConsentResponse>& response,
                                          const std::optional<Error>& error) { consentArrived(response, error); };
  // The end of a sync of the page's device is told in the dashboard's words, from the service's
  // record of the sync's operations (kept until the device's next sync starts).
  mReplies->onKinexaSyncCompleteForDevice = [this](quint32 unitID) {
    if (!mParts.device || unitID != mParts.device->unitID()) return;
    IPCServiceProtocol* service = mParts.client.service();
    const QList<DeviceOpProgress> operations =
        service ? service->getCurrentSyncProgressesForDevice(unitID) : QList<DeviceOpProgress>();
    postSyncResult(syncSummaryBanner(unitID, operations, mParts.client, kDeviceResultBannerType),
                   syncCarriesNews(operations));
  };
  mReplies->onKinexaSyncFailedForDevice = [this](quint32 unitID, const std::optional<Error>&) {
    if (mParts.device && unitID == mParts.device->unitID())
      postSyncResult(PageNotification::notificationForDevice(unitID, text("ErrorSyncing"), kDeviceResultBannerType,
                                                             kBannerDisplayError),
                     false);
  };
}

ManageDeviceViewController::~ManageDeviceViewController() {
  mListening.stop();
  if (mRequest) mRequest->cancel();
}

void ManageDeviceViewController::addTab(const QString& kind, const QString& title, const QString& image,
                                        QWidget* widget) {
  widget->setParent(mTabView);
  mTabs << Tab{kind, title, image, widget};
}

void ManageDeviceViewController::setupTabs() {
  while (mTabControl->count() > 0) mTabControl->removeTab(0);
  for (int i = 0; i < mTabs.size(); ++i) {
    const Tab& tab = mTabs.at(i);
    const QPixmap image = ostrel_images::image(tab.image, QSize(16, 16));
    const int index = image.isNull() ? mTabControl->addTab(tab.title) : mTabControl->addTab(QIcon(image), tab.title);
    mTabControl->setTabData(index, QStringLiteral("%1-%2").arg(tab.title).arg(i));
    mTabView->addWidget(tab.widget);
  }
  if (!mTabs.isEmpty()) {
    mTabControl->setCurrentIndex(0);
    mTabView->setCurrentIndex(0);
  }
  connect(mTabControl, &QTabBar::tabBarClicked, this, &ManageDeviceViewController::tabControlPressed);
  connect(mTabControl, &QTabBar::currentChanged, mTabView, &QStackedWidget::setCurrentIndex);
  // Another tab, by mouse or by keys: the result of the last tab's action stays behind.
  connect(mTabControl, &QTabBar::currentChanged, this, [this] { dismissDeviceResultBanner(mParts); });
}

QStringList ManageDeviceViewController::tabKinds() const {
  QStringList kinds;
  for (const Tab& tab : mTabs) kinds << tab.kind;
  return kinds;
}

QStringList ManageDeviceViewController::tabTitles() const {
  QStringList titles;
  for (const Tab& tab : mTabs) titles << tab.title;
  return titles;
}

QString ManageDeviceViewController::selectedTab() const {
  const int index = mTabView->currentIndex();
  return index >= 0 && index < mTabs.size() ? mTabs.at(index).kind : QString();
}

QWidget* ManageDeviceViewController::tab(const QString& kind) const {
  for (const Tab& tab : mTabs)
    if (tab.kind == kind) return tab.widget;
  return nullptr;
}

void ManageDeviceViewController::setSelectedTab(const QString& kind) {
  for (int i = 0; i < mTabs.size(); ++i) {
    if (mTabs.at(i).kind != kind) continue;
    mTabControl->setCurrentIndex(i);
    mTabView->setCurrentIndex(i);
    if (kind == QLatin1String(kGeneralInfoTab)) mGeneralInfo->viewWillAppear();
    return;
  }
}

void ManageDeviceViewController::tabControlPressed(int index) {
  if (index < 0 || index >= mTabs.size()) return;
  setSelectedTab(mTabs.at(index).kind);
  if (mPrivacyNotification && mTabs.at(index).title == text("TabPrivacy") && mParts.banners)
    mParts.banners->dismissNotification(mPrivacyNotification);
}

bool ManageDeviceViewController::mayLeavePage() { return mUtilities ? mUtilities->mayLeavePage() : true; }

void ManageDeviceViewController::shouldLeavePage(std::function<void(bool)> decided) {
  if (!mUtilities) return decided(true);
  mUtilities->shouldLeavePage(std::move(decided));
}

void ManageDeviceViewController::postDeviceBanner(const char* key, int displayType) {
  postDeviceBannerText(text(key), displayType);
}

void ManageDeviceViewController::postSyncResult(PageNotificationPtr banner, bool news) {
  if (!mParts.banners) return;
  // The sync before's error, or its nothing new, is this result's to replace; what it told stays
  // through a result with nothing new (the bar keeps it).
  if (mSyncResult && !mSyncResultTellsNews) mParts.banners->dismissNotification(mSyncResult);
  mSyncResult = std::move(banner);
  mSyncResultTellsNews = news;
  mParts.banners->postNotification(mSyncResult);
}

void ManageDeviceViewController::postDeviceBannerText(const QString& shown, int displayType) {
  if (!mParts.banners || !mParts.device) return;
  mParts.banners->postNotification(
      PageNotification::notificationForDevice(mParts.device->unitID(), shown, 3, displayType));
}

void ManageDeviceViewController::viewWillAppear(bool) {
  if (!mParts.device) return;
  const std::optional<Capabilities>& capabilities = mParts.device->capabilities();
  if (capabilities && capabilities->supportsUpdates()) mListening.start();
  if (capabilities && capabilities->supportsKinexa()) {
    if (const std::optional<OAuthInfo> oauth =
            mParts.oauthUtil.retrieveInfoForDevice(mParts.device->unitID(), nullptr)) {
      QPointer<ManageDeviceViewController> self(this);
      mRequest = performTypedRequest(
          std::make_shared<KinexaProfileDelegate>(mParts.device->unitID(), *oauth),
          [self](const std::optional<std::shared_ptr<KinexaProfile>>& profile, const std::optional<Error>& error) {
            if (!self || error || !profile || !*profile) return;
            if ((*profile)->userRoles().contains(kPartiallySuspendedRole))
              self->postDeviceBanner("DataDeletedBanner", kBannerDisplayWarning);
          });
    }
  }
  if (QWidget* purchased = tab(QString::fromLatin1(kPurchasedContentTab))) {
    if (auto* content = qobject_cast<PurchasedDLCViewController*>(purchased)) content->loadSubscriptions();
    if (mArguments.shouldStartAtPurchaseTab) setSelectedTab(QString::fromLatin1(kPurchasedContentTab));
  }
  if (selectedTab() == QLatin1String(kGeneralInfoTab)) mGeneralInfo->viewWillAppear();
}

void ManageDeviceViewController::viewDidAppear(bool) {
  if (!mParts.device) return;
  IPCServiceProtocol* service = mParts.client.service();
  if (!service) return;
  GetConsentRequest request;
  request.unitId = mParts.device->unitID();
  if (mParts.device->isSupportedByKinexa()) {
    request.consentType = kConsentTypeKinexaUpload;
    service->getConsent(request);
  }
  if (mParts.device->capabilities() && mParts.device->capabilities()->supportsDriveLogs(*mParts.device)) {
    request.consentType = kConsentTypeAutomotiveGeneral;
    service->getConsent(request);
  }
}

void ManageDeviceViewController::consentArrived(const std::optional<GetConsentResponse>& response,
                                                const std::optional<Error>& error) {
  if (!response || !mParts.device || response->unitId != mParts.device->unitID()) return;
  if (response->consentType != kConsentTypeKinexaUpload && response->consentType != kConsentTypeAutomotiveGeneral)
    return;
  if (error || mPrivacyNotification) return;
  const char* key = response->consentState == kConsentStateUnknown   ? "NoConsentWarning"
                    : response->consentState == kConsentStateExpired ? "ConsentExpiredWarning"
                                                                     : nullptr;
  if (!key) return;
  QPointer<ManageDeviceViewController> self(this);
  mPrivacyNotification = PageNotification::notificationWithDisplayTextClosingOnClick(
      text(key), 2, kBannerDisplayWarning, QString(), true, [self] {
        if (self) self->setSelectedTab(QString::fromLatin1(kPrivacyPage));
      });
  if (mParts.banners) mParts.banners->postNotification(mPrivacyNotification);
}

void ManageDeviceViewController::viewWillDisappear(bool) {
  mListening.stop();
  if (!mParts.banners || !mParts.device) return;
  mParts.banners->dismissAllNotificationsForDevice(mParts.device->unitID());
  mParts.banners->dismissAllGlobalNotifications();
}
