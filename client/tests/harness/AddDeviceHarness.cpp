#include "client/tests/harness/AddDeviceHarness.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceRegistrationViewController.h"
#include "client/UI/AddDevice/AddDeviceWizardViewController.h"
#include "client/UI/AddDevice/CellularDataSetupViewController.h"
#include "client/UI/AddDevice/DDStandardViewController.h"
#include "client/UI/AddDevice/DDUnsupportedDeviceViewController.h"
#include "client/UI/AddDevice/DataCollectionViewController.h"
#include "client/UI/AddDevice/DeviceDetectionViewController.h"
#include "client/UI/AddDevice/FirstSyncViewController.h"
#include "client/UI/AddDevice/Help/AddDeviceHelpItemFactory.h"
#include "client/UI/AddDevice/Help/AddDeviceHelpViewController.h"
#include "client/UI/AddDevice/Marine/AddVesselWizardViewController.h"
#include "client/UI/AddDevice/Marine/DDMarineChartViewController.h"
#include "client/UI/AddDevice/Marine/DDMarineViewController.h"
#include "client/UI/AddDevice/Marine/MarineAccountViewController.h"
#include "client/UI/AddDevice/Marine/MarineDeviceListWindowController.h"
#include "client/UI/AddDevice/Marine/MarineRegistrationFailedViewController.h"
#include "client/UI/AddDevice/Marine/MarineSettingsViewController.h"
#include "client/UI/AddDevice/NicknameViewController.h"
#include "client/UI/AddDevice/NoDevicesFoundViewController.h"
#include "client/UI/AddDevice/PairDeviceViewController.h"
#include "client/UI/AddDevice/RegisterDeviceViewController.h"
#include "client/UI/AddDevice/SetupInstructions/SetupInstructionsWindowController.h"
#include "client/UI/AddDevice/Wellness/AddDeviceProfileViewController.h"
#include "client/UI/AddDevice/Wellness/AddDeviceSettingsViewController.h"
#include "client/UI/AddDevice/Wellness/PrimaryActivityTrackerWindowController.h"
#include "client/UI/AddDevice/WellnessSyncAlert.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ClientSettings.h"
#include "client/Util/WidgetHelpers.h"
#include "client/tests/support/FakeIpcClient.h"
#include "client/tests/support/FakeWizardDelegate.h"
#include "core/Shared/Query/ServerRequestErrors.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/UserDefaults.h"

#include <QVBoxLayout>

namespace add_device_harness {

namespace {

ClientDeviceInfo infoOf(const ClientDevice& device) {
  return ClientDeviceInfo::fromDeviceInfo(device, device.mountType(), device.connected());
}

// A row on a page of its own, at the top as the search's list shows it.
QWidget* rowPage(DetectedItemViewController* row) {
  auto* page = new QWidget;
  page->setObjectName(row->objectName());
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(40, 40, 40, 40);
  layout->addWidget(row);
  layout->addStretch(1);
  return page;
}

// An older device of the model, for the replacement page.
ClientDevice olderOf(const ClientDevice& device) {
  ClientDevice::Fields f = device.fields();
  f.unitID = device.unitID() + 1;
  f.name = QStringLiteral("%1 (2019)").arg(device.model());
  return ClientDevice(f);
}

// The registration's web calls in the harness: no country, every registration accepted.
RegisterDeviceViewController::Lookups offlineRegistration() {
  RegisterDeviceViewController::Lookups l;
  l.currentCountry = [](std::function<void(QString)> done) { done(QString()); };
  l.registerContact = [](const UnitDescription&, const QString&, bool, ConsentType, const std::optional<QString>&,
                         std::function<void(std::optional<Error>)> done) { done(std::nullopt); };
  return l;
}

// The other products on the network of a marine device: a radar, a sounder and two charts.
QList<NetworkDeviceInfo> vesselDevices(const ClientDevice& device) {
  return {NetworkDeviceInfo(device.unitID() + 1, QStringLiteral("Gannet Radar 4"), QByteArray()),
          NetworkDeviceInfo(device.unitID() + 2, QStringLiteral("Tern Sounder 7"), QByteArray())};
}
QList<NetworkChartInfo> vesselCharts() {
  return {
      NetworkChartInfo(QmvProduct(0, QStringLiteral("Lantern Coast Chart"), {}, {}, QStringLiteral("UU1WQUFB")), {}),
      NetworkChartInfo(QmvProduct(0, QStringLiteral("Skerry Sound Chart"), {}, {}, QStringLiteral("UU1WQkJC")), {})};
}

const Error kPairingFailed = Error::errorWithDomain(QStringLiteral("DeviceErrorDomain"),
                                                    kServerRequestCustomServerError, QStringLiteral("none"));

}  // namespace

Shown make(const QString& pageClass, const ClientDevice& device, FakeIpcClient& fake, NavigationController& navigation,
           BannerBar& banners, FakeWizardDelegate& wizard, AddDeviceData& data) {
  // The chart-card search of the harness's pages reads no mounted volume of the computer.
  platform::UserDefaults::standard().setString(QStringLiteral("/nonexistent/mountinfo"),
                                               QStringLiteral("device_mount_table_path"));
  client_settings::registerDefaultSettings();
  PendingItem::sharedInstance().setDevice(std::make_shared<const ClientDevice>(device));
  const ClientDeviceInfo info = infoOf(device);
  fake.replyList("getDevices", QList<ClientDevice>{olderOf(device)});
  // The ANT stick is plugged in and ready.
  Coder stick;
  stick.encodeInt(2);
  fake.setReply("antHostStatus", stick.data());
  Shown shown;
  shown.known = true;
  const QString& c = pageClass;
  if (c == QLatin1String("DeviceDetectionViewController")) {
    shown.page =
        new DeviceDetectionViewController(navigation, banners, fake, DeviceDetectionViewController::general(true));
  } else if (c == QLatin1String("AddDeviceWizardViewController")) {
    shown.page = new AddDeviceWizardViewController(navigation, info, fake, banners, OAuthUtil::sharedInstance(),
                                                   PendingItem::sharedInstance());
  } else if (c == QLatin1String("PairDeviceViewController")) {
    shown.page = new PairDeviceViewController(info, fake, navigation, banners);
  } else if (c == QLatin1String("NicknameViewController")) {
    auto* page = new NicknameViewController(&data, PendingItem::sharedInstance());
    page->setDelegate(&wizard);
    shown.page = page;
  } else if (c == QLatin1String("ReplacementDeviceViewController")) {
    shown.page = new ReplacementDeviceViewController({olderOf(device), olderOf(olderOf(device))}, &data, &wizard,
                                                     PendingItem::sharedInstance());
  } else if (c == QLatin1String("FirstSyncViewController")) {
    auto* page = new FirstSyncViewController(&data, fake, PendingItem::sharedInstance());
    page->setDelegate(&wizard);
    shown.page = page;
  } else if (c == QLatin1String("FirstSyncFailureViewController")) {
    auto* page = new FirstSyncFailureViewController(&data, fake, PendingItem::sharedInstance());
    page->setDelegate(&wizard);
    shown.page = page;
  } else if (c == QLatin1String("NoDevicesFoundViewController")) {
    shown.page = new NoDevicesFoundViewController(navigation, fake, banners, true, nullptr);
  } else if (c == QLatin1String("NoMarineDeviceFoundViewController")) {
    shown.page = new NoMarineDeviceFoundViewController(navigation, banners);
  } else if (c == QLatin1String("AddDeviceHelpViewController")) {
    shown.page =
        new AddDeviceHelpViewController(navigation, banners,
                                        AddDeviceHelpItemFactory::getAntStickPromptTemplateForDevice(
                                            device.model(), AddDeviceHelpItemFactory::getTrunnelmoveTemplate()),
                                        true, fake, device.model());
  } else if (c == QLatin1String("DDStandardViewController")) {
    shown.page = rowPage(new DDStandardViewController(info, &navigation, &banners, nullptr, &fake));
  } else if (c == QLatin1String("DDAntViewController")) {
    shown.page = rowPage(new DDAntViewController(info, &navigation, &banners, nullptr, &fake));
  } else if (c == QLatin1String("DDUnsupportedDeviceViewController")) {
    shown.page = rowPage(new DDUnsupportedDeviceViewController(
        info, serverRequestError(kServerRequestCustomServerError,
                                 QStringLiteral("This unit is registered to another region's servers."))));
  } else if (c == QLatin1String("DDMarineViewController")) {
    shown.page = rowPage(new DDMarineViewController(info, MarineRowContext{&navigation, &banners, nullptr, &fake}));
  } else if (c == QLatin1String("DDVesselViewController")) {
    shown.page = rowPage(new DDVesselViewController(info, vesselDevices(device), vesselCharts(),
                                                    MarineRowContext{&navigation, &banners, nullptr, &fake}));
  } else if (c == QLatin1String("DDMarineChartViewController")) {
    const CardInfo card{QStringLiteral("/media/CHARTCARD"),
                        QVariant(qulonglong(2100000001u)),
                        QStringLiteral("UU1WQUFB"),
                        2100000001u,
                        QStringLiteral("Lantern Coast Chart"),
                        QString(),
                        QString()};
    shown.page =
        rowPage(new DDMarineChartViewController(card, MarineRowContext{&navigation, &banners, nullptr, &fake}));
  } else if (c == QLatin1String("DDInvalidChartViewController")) {
    shown.page = rowPage(new DDInvalidChartViewController(device.unitID()));
  } else if (c == QLatin1String("MarineDeviceListWindowController")) {
    shown.dialog = std::make_unique<MarineDeviceListWindowController>(
        localizedString(QStringLiteral("ProductsFound")), localizedString(QStringLiteral("HeresWhatWeFound")),
        vesselDevices(device) << NetworkDeviceInfo::fromClientDeviceInfo(info), vesselCharts(), true);
  } else if (c == QLatin1String("MarineRegistrationFailedViewController")) {
    shown.dialog = std::make_unique<MarineRegistrationFailedAlert>(
        QStringLiteral("UnableToRegister"), QStringLiteral("MarineDashboardRegistrationFailedDescription"),
        QList<MarineDeviceAccessoryItem>{{device.model(), device.unitID(), device.imagePath()}});
  } else if (c == QLatin1String("RePairDeviceWindowController")) {
    shown.dialog = std::make_unique<RePairDeviceWindowController>(device, fake);
  } else if (c == QLatin1String("SetupInstructionsWindowController")) {
    shown.dialog =
        SetupInstructionsHelper(QStringLiteral("trunnelfit4"), device.model(), QStringLiteral("ana@example.com"))
            .getSetupInstructionsFromDeviceType();
  } else if (c == QLatin1String("DataCollectionViewController")) {
    auto* page = new DataCollectionViewController(fake, PendingItem::sharedInstance(), false);
    page->setDelegate(&wizard);
    shown.page = page;
  } else if (c == QLatin1String("AddDeviceProfileViewController")) {
    // Without the device's fitness-service sign-in: the prompt to sign in.
    auto* page = new AddDeviceProfileViewController(&data, PendingItem::sharedInstance().device(),
                                                    OAuthUtil::sharedInstance(), false);
    page->setDelegate(&wizard);
    shown.page = page;
  } else if (c == QLatin1String("AddDeviceRegistrationViewController")) {
    auto* page =
        new AddDeviceRegistrationViewController(&data, PendingItem::sharedInstance(), fake, offlineRegistration(), {});
    page->setDelegate(&wizard);
    shown.page = page;
  } else if (c == QLatin1String("RegisterDeviceWindowController")) {
    shown.dialog = std::make_unique<RegisterDeviceWindowController>(PendingItem::sharedInstance().device(), fake,
                                                                    offlineRegistration());
  } else if (c == QLatin1String("AddDeviceSettingsViewController")) {
    // Without the device's fitness-service sign-in: the nickname and the rows of its kind.
    auto* page =
        new AddDeviceSettingsViewController(&data, PendingItem::sharedInstance().device(), OAuthUtil::sharedInstance());
    page->setDelegate(&wizard);
    shown.page = page;
  } else if (c == QLatin1String("AddVesselWizardViewController")) {
    AddVesselWizardViewController::Products products;
    products.deviceInfo = info;
    shown.page = new AddVesselWizardViewController(navigation, banners, std::move(products), fake,
                                                   PendingItem::sharedInstance());
  } else if (c == QLatin1String("MarineAccountViewController")) {
    auto* page = new MarineAccountViewController(fake, device.model(), std::make_shared<AddAccountData>(),
                                                 PendingItem::sharedInstance());
    page->setDelegate(&wizard);
    shown.page = page;
  } else if (c == QLatin1String("MarineSettingsViewController")) {
    // The checkout's countries as the web service would list them.
    auto* page = new MarineSettingsViewController(
        std::make_shared<AddAccountData>(), [](MarineSettingsViewController::CountriesDone done) {
          done(QList<WlcCountry>{{QStringLiteral("Denmark"), QStringLiteral("da_DK")},
                                 {QStringLiteral("Norway"), QStringLiteral("nb_NO")}},
               std::nullopt);
        });
    page->setDelegate(&wizard);
    shown.page = page;
  } else if (c == QLatin1String("CellularDataSetupViewController")) {
    auto* page = new CellularDataSetupViewController(device.IMEI().isEmpty() ? QStringLiteral("356938035643809")
                                                                             : device.IMEI());
    page->setDelegate(&wizard);
    shown.page = page;
  } else if (c == QLatin1String("PrimaryActivityTrackerWindowController")) {
    shown.dialog = std::make_unique<PrimaryActivityTrackerWindowController>();
  } else if (c == QLatin1String("WellnessSyncAlert")) {
    shown.dialog = std::make_unique<WellnessSyncAlert>(device.model(), QStringLiteral("ana@example.com"),
                                                       device.capabilities() && device.capabilities()->isTrunnelfit());
  } else {
    shown.known = false;
  }
  return shown;
}

void play(const QString& pageClass, const ClientDevice& device, FakeIpcClient& fake) {
  const ClientDeviceInfo info = infoOf(device);
  if (pageClass == QLatin1String("DeviceDetectionViewController")) {
    fake.fire([&](IPCClientListener& l) { l.newDeviceConnected(info); });
    fake.fire([](IPCClientListener& l) { l.unsupportedDeviceConnected(UnsupportedDevice(90, 0)); });
  } else if (pageClass == QLatin1String("RePairDeviceWindowController")) {
    fake.fire([](IPCClientListener& l) { l.deviceAuthenticationComplete(ClientDeviceInfo(), kPairingFailed); });
  } else if (pageClass == QLatin1String("DataCollectionViewController")) {
    // The drive-log consent as the consent service tells it.
    constexpr ConsentType type = DataCollectionViewController::kConsentType;
    fake.fire([&](IPCClientListener& l) {
      l.getConsentComplete(GetConsentResponse{type, kConsentStateUnknown, device.unitID(), {}}, std::nullopt);
    });
    GetConsentContentResponse text;
    text.consentType = type;
    text.headline = QStringLiteral("Share Your Drive Data?");
    text.content << ConsentCopy{QStringLiteral("Your %1 can share how and where you drive with Dodoze to make traffic "
                                               "and map updates better.")
                                    .arg(device.name()),
                                {},
                                {}}
                 << ConsentCopy{
                        QStringLiteral("You can change this at any time in the device's privacy settings."), {}, {}};
    fake.fire([&](IPCClientListener& l) { l.getContentComplete(text, std::nullopt); });
  } else if (pageClass == QLatin1String("AddDeviceRegistrationViewController") ||
             pageClass == QLatin1String("RegisterDeviceWindowController")) {
    // The e-mail consent text of the device's family.
    const Capabilities caps = device.capabilities().value_or(Capabilities());
    GetConsentContentResponse text;
    text.consentType =
        caps.supportsMapUpdateEmailNotifications() ? kConsentTypeEmailOemMapUpdates : kConsentTypeEmailGlobal;
    text.content << ConsentCopy{QStringLiteral("Hear about software and map updates for your %1.").arg(device.name()),
                                {},
                                {}}
                 << ConsentCopy{QStringLiteral("You can unsubscribe at any time."), {}, {}};
    text.links << ConsentLink{QStringLiteral("Privacy Policy"),
                              QUrl(QStringLiteral("https://www.example.com/privacy"))};
    text.primaryResponseText = QStringLiteral("Yes, send me e-mails.");
    text.version = QStringLiteral("1");
    fake.fire([&](IPCClientListener& l) { l.getContentComplete(text, std::nullopt); });
  } else if (pageClass == QLatin1String("FirstSyncFailureViewController") ||
             pageClass == QLatin1String("FirstSyncViewController")) {
    // Nothing to play: the pages wait for the sync.
  }
}

}  // namespace add_device_harness
