#include "client/UI/AddDevice/AddDevicePages.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceFlow.h"
#include "client/UI/AddDevice/AddDeviceRegistrationViewController.h"
#include "client/UI/AddDevice/AddDeviceWizardViewController.h"
#include "client/UI/AddDevice/CellularDataSetupViewController.h"
#include "client/UI/AddDevice/DDViewProviders.h"
#include "client/UI/AddDevice/DataCollectionViewController.h"
#include "client/UI/AddDevice/DeviceDetectionViewController.h"
#include "client/UI/AddDevice/FirstSyncViewController.h"
#include "client/UI/AddDevice/Marine/AddVesselWizardViewController.h"
#include "client/UI/AddDevice/Marine/DDMarineCardViewProvider.h"
#include "client/UI/AddDevice/Marine/DDMarineViewProvider.h"
#include "client/UI/AddDevice/NicknameViewController.h"
#include "client/UI/AddDevice/NoDevicesFoundViewController.h"
#include "client/UI/AddDevice/PairDeviceViewController.h"
#include "client/UI/AddDevice/SetupInstructions/SetupInstructionsWindowController.h"
#include "client/UI/AddDevice/Wellness/AddDeviceProfileViewController.h"
#include "client/UI/AddDevice/Wellness/AddDeviceSettingsViewController.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/RegisterDeviceViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/oauth/OAuthUtil.h"

namespace {

using namespace add_device;

bool has(const PageContext& context) { return context.navigationController && context.notificationCenter; }

std::optional<ClientDeviceInfo> deviceOf(const QVariantMap& arguments) {
  const QVariant value = arguments.value(key(kDevice));
  if (value.metaType() != QMetaType::fromType<ClientDeviceInfo>()) return std::nullopt;
  return value.value<ClientDeviceInfo>();
}

QObject* wizardObjectOf(const QVariantMap& arguments) {
  return arguments.value(key(kWizardDelegate)).value<QObject*>();
}

// What a step page of the wizard is made from: the wizard's record (needed), the wizard, and
// the values some steps take.
// A found device's pages: the device, the update it was found for, and the web install that
// started the search.
struct FoundDeviceArguments {
  ClientDeviceInfo device;
  std::optional<QVariant> update;
  WebInstallAgent* agent = nullptr;
};

struct NoDevicesArguments {
  bool displayBanner = false;
  WebInstallAgent* agent = nullptr;
};

// A page that needs nothing but the window's navigation and banners.
struct NoArguments {};

struct WizardStepArguments {
  AddDeviceData* data = nullptr;
  QObject* wizard = nullptr;
  bool runInModal = false;      // the profile step
  QList<ClientDevice> devices;  // the replacement step (needed there)
  QStringList keptNames;        // the nickname step: the names of the devices kept
};

// A step page that needs the wizard's record (and, when `needsDevices`, the devices it may
// replace); the factory's stand-in (tests) or nothing without them.
template <class Make>
void registerStep(const char* name, Make make, bool needsDevices = false) {
  PageFactory::registerPage<WizardStepArguments>(
      QString::fromLatin1(name),
      [needsDevices](const PageContext&, const QVariantMap& arguments) -> std::optional<WizardStepArguments> {
        WizardStepArguments step;
        step.devices = arguments.value(QStringLiteral("devices")).value<QList<ClientDevice>>();
        if (needsDevices && step.devices.isEmpty()) return std::nullopt;
        step.data = AddDeviceData::fromArguments(arguments);
        if (!step.data) return std::nullopt;
        step.wizard = wizardObjectOf(arguments);
        step.runInModal = arguments.value(QStringLiteral("runInModal")).toBool();
        step.keptNames = arguments.value(QStringLiteral("keptNames")).toStringList();
        return step;
      },
      [make](const PageContext&, WizardStepArguments step) -> QWidget* { return make(step); });
}

}  // namespace

void registerAddDevicePages() {
  add_device_images::registerImages();
  registerStandardViewProviders();
  registerMarineViewProviders();
  registerChartCardViewProviders();
  PageFactory::registerPage<DeviceDetectionViewController::Options>(
      QStringLiteral("DeviceDetectionViewController"),
      [](const PageContext& c, const QVariantMap& arguments) -> std::optional<DeviceDetectionViewController::Options> {
        if (!has(c)) return std::nullopt;
        return arguments.value(key(kMarineOnly)).toBool()
                   ? DeviceDetectionViewController::marineDetection()
                   : DeviceDetectionViewController::general(arguments.value(key(kFindAntDevices)).toBool(),
                                                            webInstallAgentOf(arguments));
      },
      [](const PageContext& c, DeviceDetectionViewController::Options options) -> QWidget* {
        return new DeviceDetectionViewController(*c.navigationController, *c.notificationCenter,
                                                 ServiceClient::shared(), options);
      });
  PageFactory::registerPage<FoundDeviceArguments>(
      QStringLiteral("AddDeviceWizardViewController"),
      [](const PageContext& c, const QVariantMap& arguments) -> std::optional<FoundDeviceArguments> {
        const auto device = deviceOf(arguments);
        if (!has(c) || !device) return std::nullopt;
        FoundDeviceArguments found{*device, std::nullopt, nullptr};
        if (arguments.contains(key(kUpdate))) found.update = arguments.value(key(kUpdate));
        found.agent = webInstallAgentOf(arguments);
        return found;
      },
      [](const PageContext& c, FoundDeviceArguments found) -> QWidget* {
        return new AddDeviceWizardViewController(*c.navigationController, found.device, ServiceClient::shared(),
                                                 *c.notificationCenter, OAuthUtil::sharedInstance(),
                                                 PendingItem::sharedInstance(), found.update,
                                                 found.update ? found.agent : nullptr);
      });
  PageFactory::registerPage<FoundDeviceArguments>(
      QStringLiteral("PairDeviceViewController"),
      [](const PageContext& c, const QVariantMap& arguments) -> std::optional<FoundDeviceArguments> {
        const auto device = deviceOf(arguments);
        if (!has(c) || !device) return std::nullopt;
        return FoundDeviceArguments{*device, std::nullopt, webInstallAgentOf(arguments)};
      },
      [](const PageContext& c, FoundDeviceArguments found) -> QWidget* {
        return new PairDeviceViewController(found.device, ServiceClient::shared(), *c.navigationController,
                                            *c.notificationCenter, found.agent);
      });
  PageFactory::registerPage<NoDevicesArguments>(
      QStringLiteral("NoDevicesFoundViewController"),
      [](const PageContext& c, const QVariantMap& arguments) -> std::optional<NoDevicesArguments> {
        if (!has(c)) return std::nullopt;
        return NoDevicesArguments{arguments.value(key(kDisplayBanner)).toBool(), webInstallAgentOf(arguments)};
      },
      [](const PageContext& c, NoDevicesArguments none) -> QWidget* {
        return new NoDevicesFoundViewController(*c.navigationController, ServiceClient::shared(), *c.notificationCenter,
                                                none.displayBanner, none.agent);
      });
  PageFactory::registerPage<NoArguments>(
      QStringLiteral("NoMarineDeviceFoundViewController"),
      [](const PageContext& c, const QVariantMap&) -> std::optional<NoArguments> {
        if (!has(c)) return std::nullopt;
        return NoArguments{};
      },
      [](const PageContext& c, NoArguments) -> QWidget* {
        return new NoMarineDeviceFoundViewController(*c.navigationController, *c.notificationCenter);
      });

  // The add-vessel wizard, for a found marine device and its network, a chart card, or the
  // account signed in on the search page (no arguments).
  PageFactory::registerPage<AddVesselWizardViewController::Products>(
      QStringLiteral("AddVesselWizardViewController"),
      [](const PageContext& c, const QVariantMap& arguments) -> std::optional<AddVesselWizardViewController::Products> {
        if (!has(c)) return std::nullopt;
        AddVesselWizardViewController::Products products;
        products.deviceInfo = deviceOf(arguments);
        if (arguments.contains(QStringLiteral("networkDeviceInfos")))
          products.networkDeviceInfos =
              arguments.value(QStringLiteral("networkDeviceInfos")).value<NetworkDeviceInfoMap>();
        if (arguments.contains(QStringLiteral("networkCharts")))
          products.networkChartInfos = arguments.value(QStringLiteral("networkCharts")).value<NetworkChartInfoMap>();
        if (arguments.contains(QStringLiteral("cardInfo")))
          products.cardInfo = arguments.value(QStringLiteral("cardInfo")).value<CardInfo>();
        products.cardImage = arguments.value(QStringLiteral("cardImage")).value<QImage>();
        return products;
      },
      [](const PageContext& c, AddVesselWizardViewController::Products products) -> QWidget* {
        return new AddVesselWizardViewController(*c.navigationController, *c.notificationCenter, std::move(products),
                                                 ServiceClient::shared(), PendingItem::sharedInstance());
      });

  // The wizard's own steps.
  registerStep("NicknameViewController", [](const WizardStepArguments& step) -> QWidget* {
    auto* page = new NicknameViewController(step.data, PendingItem::sharedInstance());
    page->setDelegate(step.wizard);
    page->setKeptNames(step.keptNames);
    return page;
  });
  registerStep(
      "ReplacementDeviceViewController",
      [](const WizardStepArguments& step) -> QWidget* {
        return new ReplacementDeviceViewController(step.devices, step.data, step.wizard, PendingItem::sharedInstance());
      },
      true);
  registerStep("FirstSyncViewController", [](const WizardStepArguments& step) -> QWidget* {
    auto* page = new FirstSyncViewController(step.data, ServiceClient::shared(), PendingItem::sharedInstance());
    page->setDelegate(step.wizard);
    return page;
  });
  registerStep("FirstSyncFailureViewController", [](const WizardStepArguments& step) -> QWidget* {
    auto* page = new FirstSyncFailureViewController(step.data, ServiceClient::shared(), PendingItem::sharedInstance());
    page->setDelegate(step.wizard);
    return page;
  });
  // The fitness-service profile ("runInModal": the device information page's form).
  registerStep("AddDeviceProfileViewController", [](const WizardStepArguments& step) -> QWidget* {
    auto* page = new AddDeviceProfileViewController(step.data, PendingItem::sharedInstance().device(),
                                                    OAuthUtil::sharedInstance(), step.runInModal);
    page->setDelegate(step.wizard);
    return page;
  });
  registerStep("AddDeviceRegistrationViewController", [](const WizardStepArguments& step) -> QWidget* {
    auto* page =
        new AddDeviceRegistrationViewController(step.data, PendingItem::sharedInstance(), ServiceClient::shared());
    page->setDelegate(step.wizard);
    return page;
  });
  registerStep("AddDeviceSettingsViewController", [](const WizardStepArguments& step) -> QWidget* {
    auto* page = new AddDeviceSettingsViewController(step.data, PendingItem::sharedInstance().device(),
                                                     OAuthUtil::sharedInstance());
    page->setDelegate(step.wizard);
    return page;
  });
  // The last step's pages: the drive-log consent and the cellular data plan.
  PageFactory::registerPage(
      QStringLiteral("DataCollectionViewController"), [](const PageContext&, const QVariantMap& arguments) {
        auto* page = new DataCollectionViewController(ServiceClient::shared(), PendingItem::sharedInstance(),
                                                      arguments.value(QStringLiteral("hasUpdate")).toBool());
        page->setDelegate(wizardObjectOf(arguments));
        return page;
      });
  PageFactory::registerPage(
      QStringLiteral("CellularDataSetupViewController"), [](const PageContext&, const QVariantMap& arguments) {
        auto* page = new CellularDataSetupViewController(arguments.value(QStringLiteral("IMEI")).toString());
        page->setDelegate(wizardObjectOf(arguments));
        return page;
      });

  // The navigation bar's re-pair sheet for the device shown ("unitId"), else the active one.
  PageFactory::registerWindow(
      QStringLiteral("RePairDeviceWindowController"), [](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
        ServiceClient& client = ServiceClient::shared();
        ClientDevicePtr device = ActiveItem::sharedInstance().device();
        const quint32 unit = arguments.value(QStringLiteral("unitId")).toUInt();
        if (unit && (!device || device->unitID() != unit)) {
          IPCServiceProtocol* service = client.service();
          const std::optional<ClientDevice> managed = service ? service->getManagedDeviceWithID(unit) : std::nullopt;
          device = managed ? std::make_shared<const ClientDevice>(*managed) : nullptr;
        }
        if (!device)
          return PageFactory::standInWindow(QStringLiteral("RePairDeviceWindowController"), parent, arguments);
        return new RePairDeviceWindowController(*device, client, parent);
      });
  // The device information tab's registration sheet, for the active item's device.
  PageFactory::registerWindow(
      QStringLiteral("RegisterDeviceWindowController"), [](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
        ClientDevicePtr device = ActiveItem::sharedInstance().device();
        if (!device)
          return PageFactory::standInWindow(QStringLiteral("RegisterDeviceWindowController"), parent, arguments);
        return new RegisterDeviceWindowController(device, ServiceClient::shared(),
                                                  RegisterDeviceViewController::Lookups::web(), parent);
      });
  PageFactory::registerWindow(
      QStringLiteral("SetupInstructionsWindowController"),
      [](QWidget* parent, const QVariantMap& arguments) -> QDialog* {
        SetupInstructionsHelper helper(arguments.value(QStringLiteral("applicationKey")).toString(),
                                       arguments.value(QStringLiteral("model")).toString(),
                                       arguments.value(QStringLiteral("email")).toString());
        std::unique_ptr<SetupInstructionsWindowController> window = helper.getSetupInstructionsFromDeviceType();
        if (!window)
          return PageFactory::standInWindow(QStringLiteral("SetupInstructionsWindowController"), parent, arguments);
        window->setParent(parent, window->windowFlags());
        return window.release();
      });
}
