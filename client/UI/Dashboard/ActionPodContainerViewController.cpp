#include "client/UI/Dashboard/ActionPodContainerViewController.h"

#include "client/UI/Dashboard/ActionPodViewController.h"
#include "client/UI/Dashboard/DashboardViewController.h"
#include "client/UI/Dashboard/PurchasePodViewController.h"
#include "client/UI/Shared/AppNotifications.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/DashboardLinks.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/Doors/MarineDoors.h"
#include "client/UI/Shared/Doors/MusicDoors.h"
#include "client/UI/Shared/Doors/SSODoors.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/Doors/StoreDoors.h"
#include "client/UI/Shared/Doors/UpdateDoors.h"
#include "client/UI/Shared/Doors/WesselDoors.h"
#include "client/UI/Shared/Doors/WlcDoors.h"
#include "client/UI/Shared/NavigationController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/PageNotification.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/Util/DialogRunner.h"
#include "client/Util/Texts.h"
#include "client/Util/WidgetHelpers.h"
#include "core/Shared/Query/ServerUtil.h"
#include "core/oauth/OAuthUtil.h"
#include "core/util/OstrelConstants.h"
#include "platform/Format.h"
#include "platform/Log.h"

#include <QGridLayout>
#include <QHash>
#include <QTimer>

namespace {

constexpr int kCodeSignedIn = 1;

}  // namespace

ActionPodContainerViewController::ActionPodContainerViewController(DashboardViewController* dashboard,
                                                                   ServiceClient& client,
                                                                   NavigationController& navigationController,
                                                                   BannerBar& notificationCenter,
                                                                   ActiveItem& activeItem, OAuthUtil* oauthUtil)
    : DashboardPodController(QStringLiteral("ActionPodContainerViewController"), dashboard, kPodTypeActionContainer,
                             activeItem),
      mClient(client),
      mNavigationController(navigationController),
      mNotificationCenter(notificationCenter),
      mOAuthUtil(oauthUtil ? *oauthUtil : OAuthUtil::sharedInstance()) {
  mGrid = new QGridLayout(this);
  mGrid->setContentsMargins(0, 0, 0, 0);
  mGrid->setSpacing(12);
  QPointer<ActionPodContainerViewController> self(this);
  mKinexaObserver = platform::NotificationCenter::defaultCenter().addObserver(
      QString::fromLatin1(kDodozeIdentifierPrefix) + QString::fromLatin1(kRegisterDeviceWithKinexaCompleteNotification),
      [self](const platform::Notification&) {
        if (self)
          QTimer::singleShot(0, self, [self] {
            if (self) self->setupPods();
          });
      });
}

ActionPodContainerViewController::~ActionPodContainerViewController() { stopObservingKinexa(); }

void ActionPodContainerViewController::stopObservingKinexa() {
  if (mKinexaObserver.isActive()) mKinexaObserver.remove();
}

ActionPodViewController* ActionPodContainerViewController::makePod(const char* className, const QString& title,
                                                                   const QString& subtitle, const char* imageName,
                                                                   std::function<void()> action) {
  return new ActionPodViewController(QString::fromLatin1(className), title, subtitle, QString::fromLatin1(imageName),
                                     std::move(action), true, this);
}

template <typename Door>
void ActionPodContainerViewController::pushPage(const typename Door::Args& arguments) {
  QWidget* page = doors::open<Door>(PageContext{&mNavigationController, &mNotificationCenter}, arguments);
  mNavigationController.pushViewController(page, true);
}

void ActionPodContainerViewController::setupPods() {
  IPCServiceProtocol* service = mClient.service();
  const ClientDevicePtr own = device();
  std::optional<ClientDevice> record;
  if (service && own) record = service->getManagedDeviceWithID(own->unitID());
  QList<ActionPodViewController*> pods;
  QPointer<ActionPodContainerViewController> self(this);
  auto guarded = [self](std::function<void(ActionPodContainerViewController&)> work) {
    return [self, work = std::move(work)] {
      if (self) work(*self);
    };
  };

  if (record) {
    const ClientDevice d = *record;
    const quint32 unit = d.unitID();
    const QString model = d.model();
    const std::optional<Capabilities> caps = d.capabilities();
    const bool music = caps && caps->supportsMusicManagement(d);
    const bool apps = d.supportsZantrioApps();
    auto musicPod = [&] {
      return makePod("ActionPodMusicViewController", localizedString(QStringLiteral("Music")),
                     fillPlaceholders(text("ManageMusicBody"), {model}), "Ostrel_Pod_Icon_Music_Normal_Mac",
                     guarded([unit](ActionPodContainerViewController& c) {
                       ensureDeviceConnected(c.mClient, unit, &c, [&c, unit](bool connected) {
                         if (connected) c.pushPage<doors::MusicManagementPage>({.unitId = unit});
                       });
                     }));
    };
    auto appsPod = [&] {
      return makePod("ActionPodAppsViewController", localizedString(QStringLiteral("Apps")),
                     fillPlaceholders(text("ManageAppsTitle"), {model}), "Ostrel_Pod_Icon_Zantrio_Normal_Mac",
                     guarded([unit](ActionPodContainerViewController& c) { c.appsClicked(unit); }));
    };
    if (music) {
      pods << musicPod();
      if (apps) pods << appsPod();
    }
    pods << makePod("ActionPodOptionsViewController", localizedString(QStringLiteral("ToolsAndContent")),
                    localizedString(QStringLiteral("ToolsAndContentDescription")), "Ostrel_Pod_Icon_Tools_Normal",
                    guarded([](ActionPodContainerViewController& c) { c.pushPage<doors::ManageDevicePage>(); }));
    if (apps && !music) pods << appsPod();

    const qint32 segment = caps ? caps->marketSegment() : 0;
    const int dlc = d.supportedDLCCategories();
    const bool dlcVoices = (dlc & ClientDevice::kDLCVoiceAndVehicle) != 0;
    const bool dlcCameras = (dlc & ClientDevice::kDLCSafetyCameras) != 0;
    auto storePod = [&] {
      // The store uses the dashboard's own record of the device.
      const quint32 storeUnit = own->unitID();
      return makePod("ActionPodStoreViewController", localizedString(QStringLiteral("StorePodTitle")),
                     localizedString(QStringLiteral("StorePodDescription")), "Ostrel_Pod_Icon_Cart_Normal",
                     guarded([storeUnit](ActionPodContainerViewController& c) { c.storeClicked(storeUnit); }));
    };
    auto kinexaPod = [&]() -> ActionPodViewController* {
      if (!d.isSupportedByKinexa() || !mOAuthUtil.deviceHasKinexaAccount(unit)) return nullptr;
      return makePod("ActionPodKinexaViewController", QStringLiteral("Dodoze Kinexa"),
                     localizedString(caps && caps->isWifiScale() ? QStringLiteral("DodozeKinexaDataDescription")
                                                                 : QStringLiteral("DodozeKinexaDescription")),
                     "Ostrel_Pod_Icon_Kinexa_Normal", guarded([unit](ActionPodContainerViewController& c) {
                       if (IPCServiceProtocol* s = c.mClient.service())
                         s->launchAuthenticatedKinexaUrlForDevice(unit, QString());
                     }));
    };
    ActionPodViewController* segmentPod = nullptr;
    switch (segment) {
      case 2:
      case 24:
        if (dlcVoices || dlcCameras) segmentPod = storePod();
        break;
      case 3:
      case 4:
      case 8:
      case 12:
      case 15:
      case 17:
      case 20:
      case 23: segmentPod = kinexaPod(); break;
      case 5:
        segmentPod =
            d.nameToDataTypes().contains(QStringLiteral("HuntingAudio"))
                ? makePod("ActionPodSoundViewController", localizedString(QStringLiteral("SoundsTitle")),
                          fillPlaceholders(text("SoundsDescription"), {model}), "Ostrel_Pod_Icon_Pro_Sound_Normal",
                          guarded([unit](ActionPodContainerViewController& c) {
                            ensureDeviceConnected(c.mClient, unit, &c, [&c, unit](bool connected) {
                              if (connected) c.pushPage<doors::SoundPage>({.unitId = unit});
                            });
                          }))
                : kinexaPod();
        break;
      case 6:
        segmentPod =
            dlcVoices || d.isSupportedByKinexa()
                ? storePod()
                : makePod("ActionPodFlyViewController", localizedString(QStringLiteral("FlyDodozeTitle")),
                          localizedString(QStringLiteral("FlyDodozeDescription")), "Ostrel_Pod_Icon_Plane_Normal",
                          [] { dashboard_links::open(dashboard_links::kFlyDodozeKey); });
        break;
      case 9:
      case 14:
      case 18:
      case 22:
      case 25:
      case 26:
      case 27:
      case 28:
      case 29:
      case 32:
        if (d.supportsTraffic()) segmentPod = storePod();
        break;
      case 13:
        // There is no lookup of installed programs by identifier here: the editor's page opens.
        segmentPod = makePod("ActionPodGaldorViewController", QStringLiteral("Galdor Edit"),
                             fillPlaceholders(text("GaldorEditDescription"), {model}), "Ostrel_Pod_Icon_Galdor_Normal",
                             [] { dashboard_links::open(dashboard_links::kGaldorEditKey); });
        break;
      case 21:
        segmentPod = makePod(
            "ActionPodHoundlinkViewController", QStringLiteral("Dodoze Houndlink"),
            fillPlaceholders(text("HoundlinkDescription"), {model}), "Ostrel_Pod_Icon_Houndlink_Normal", [] {
              openWebAddress(
                  ServerUtil::whiteLabelCheckoutBaseUrl().resolved(QUrl(dashboard_links::kHoundlinkPage)).toString());
            });
        break;
      default: break;
    }
    if (segmentPod) pods << segmentPod;
    // A device that takes vehicles or voices lists them, and the maker's others, on its garage page.
    const auto& types = d.nameToDataTypes();
    // "The vehicles and voices on your …": the device as the user named it.
    const QString named = d.name().isEmpty() ? model : d.name();
    if (types.contains(QStringLiteral("Vehicle")) || types.contains(QStringLiteral("Voices")))
      pods << makePod("ActionPodGarageViewController", localizedString(QStringLiteral("GarageTitle")),
                      fillPlaceholders(text("GaragePodDescription"), {named}), "Ostrel_Pod_Icon_Garage_Normal",
                      guarded([unit](ActionPodContainerViewController& c) {
                        ensureDeviceConnected(c.mClient, unit, &c, [&c, unit](bool connected) {
                          if (connected) c.pushPage<doors::GaragePage>({.unitId = unit});
                        });
                      }));
  }

  if (const AccountPtr shopAccount = account()) {
    pods << makePod("ActionPodMarineToolsViewController", localizedString(QStringLiteral("ManageDeviceTitle")),
                    localizedString(QStringLiteral("MarineManageDeviceDescription")), "Ostrel_Pod_Icon_Tools_Normal",
                    guarded([](ActionPodContainerViewController& c) { c.pushPage<doors::ManageMarinePage>(); }));
    pods << new ActionPodMarineChartsViewController(
        mClient, shopAccount, guarded([](ActionPodContainerViewController& c) { c.pushPage<doors::ChartsPage>(); }),
        this);
    pods << makePod("ActionPodMarineAddViewController", localizedString(QStringLiteral("Add")), QString(),
                    "Ostrel_Pod_Icon_Add_Normal_Smaller",
                    guarded([](ActionPodContainerViewController& c) { c.marineAddClicked(); }));
  }

  // A pod whose page the program is built without is not offered.
  static const QHash<QString, bool (*)()> kPagesOfPods{
      {QStringLiteral("ActionPodMusicViewController"), &doors::isAvailable<doors::MusicManagementPage>},
      {QStringLiteral("ActionPodAppsViewController"), &doors::isAvailable<doors::ManageAppsPage>},
      {QStringLiteral("ActionPodOptionsViewController"), &doors::isAvailable<doors::ManageDevicePage>},
      {QStringLiteral("ActionPodStoreViewController"), &doors::isAvailable<doors::ShopCategoryPage>},
      {QStringLiteral("ActionPodSoundViewController"), &doors::isAvailable<doors::SoundPage>},
      {QStringLiteral("ActionPodGarageViewController"), &doors::isAvailable<doors::GaragePage>},
      {QStringLiteral("ActionPodMarineToolsViewController"), &doors::isAvailable<doors::ManageMarinePage>},
      {QStringLiteral("ActionPodMarineChartsViewController"), &doors::isAvailable<doors::ChartsPage>},
      {QStringLiteral("ActionPodMarineAddViewController"), &doors::isAvailable<doors::DeviceSearchPage>}};
  pods.removeIf([](ActionPodViewController* pod) {
    const auto available = kPagesOfPods.value(pod->objectName());
    if (!available || available()) return false;
    pod->deleteLater();
    return true;
  });

  for (ActionPodViewController* old : mPods) {
    mGrid->removeWidget(old);
    old->hide();
    old->deleteLater();
  }
  mPods = pods;
  for (int i = 0; i < mPods.size(); ++i) mGrid->addWidget(mPods.at(i), i / 2, i % 2);
  mGrid->setColumnStretch(0, 1);
  mGrid->setColumnStretch(1, 1);
}

QStringList ActionPodContainerViewController::podNames() const {
  QStringList names;
  for (const ActionPodViewController* pod : mPods) names << pod->objectName();
  return names;
}

ActionPodViewController* ActionPodContainerViewController::podAt(int row, int column) const {
  const int index = row * 2 + column;
  return index >= 0 && index < mPods.size() ? mPods.at(index) : nullptr;
}

// ---- Clicks

void ActionPodContainerViewController::appsClicked(quint32 unitId) {
  ensureDeviceConnected(mClient, unitId, this, [this, unitId](bool connected) {
    if (!connected) return;
    IPCServiceProtocol* service = mClient.service();
    if (!service || !service->hasUnappliedPrimaryFirmwareUpdate(unitId)) return openApps(unitId);
    QDialog* modal = doors::open<doors::DeviceActionRequiredWindow>(this, {.unitId = unitId});
    if (!modal) return;
    DialogRunner::shared().open(modal, this, [this, unitId](int answer) {
      if (answer != 0) openApps(unitId);
    });
  });
}

void ActionPodContainerViewController::openApps(quint32 unitId) {
  if (mOAuthUtil.deviceHasKinexaAccount(unitId)) return pushPage<doors::ManageAppsPage>();
  QDialog* sheet = doors::open<doors::KinexaSignInWindow>(window(), {.ssoState = 4, .showKinexaLegalTerms = true});
  QPointer<ActionPodContainerViewController> self(this);
  safeBeginSheet(sheet, this, [self](QDialog* ended, int code) {
    ended->deleteLater();
    if (self && code == kCodeSignedIn) self->pushPage<doors::ManageAppsPage>();
  });
}

void ActionPodContainerViewController::storeClicked(quint32 unitId) {
  chooseCheckoutCountry(this, {.unitId = unitId}, "ActionPodViewController",
                        [this](const std::optional<WlcCountry>& country) {
                          if (country) pushPage<doors::ShopCategoryPage>({.country = country});
                        });
}

void ActionPodContainerViewController::pushMarineSearch() { pushPage<doors::DeviceSearchPage>({.marineOnly = true}); }

void ActionPodContainerViewController::marineAddClicked() {
  const AccountPtr shopAccount = account();
  const std::optional<ServicesOAuthInfo> tokens =
      shopAccount ? mOAuthUtil.retrieveServicesInfoForKey(shopAccount->customerGuid(), nullptr) : std::nullopt;
  if (!tokens || !tokens->accountIdleTimeExpired()) return pushMarineSearch();
  QDialog* sheet = doors::open<doors::StoreSignInWindow>(window(), {.lockedEmail = shopAccount->email()});
  QPointer<ActionPodContainerViewController> self(this);
  safeBeginSheet(sheet, this, [self](QDialog* ended, int code) {
    const bool signedIn = code == kCodeSignedIn && storeSignInOf(ended);
    ended->deleteLater();
    if (self && signedIn) self->pushMarineSearch();
  });
}

// ---- Page life

void ActionPodContainerViewController::viewWillAppear(bool animated) {
  setupPods();
  mCustomRowHeight = 0;
  for (ActionPodViewController* pod : mPods) mCustomRowHeight = qMax(mCustomRowHeight, pod->sizeHint().height());
  for (int row = 0; row < rowCount(); ++row) mGrid->setRowMinimumHeight(row, mCustomRowHeight);
  for (ActionPodViewController* pod : mPods) pod->viewWillAppear(animated);
}

void ActionPodContainerViewController::viewDidAppear(bool animated) {
  for (ActionPodViewController* pod : mPods) pod->viewDidAppear(animated);
  if (dashboard()) dashboard()->updateTableCells();
}

void ActionPodContainerViewController::viewWillDisappear(bool animated) {
  stopObservingKinexa();
  for (ActionPodViewController* pod : mPods) pod->viewWillDisappear(animated);
}

void ActionPodContainerViewController::viewDidDisappear(bool animated) {
  for (ActionPodViewController* pod : mPods) pod->viewDidDisappear(animated);
}
