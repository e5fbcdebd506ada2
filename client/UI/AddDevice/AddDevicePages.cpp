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
#include "client/UI/AddDevice/KNAccountViewController.h"
#include "client/UI/AddDevice/Marine/AddVesselWizardViewController.h"
#include "client/UI/AddDevice/Marine/DDMarineCardViewProvider.h"
#include "client/UI/AddDevice/Marine/DDMarineViewProvider.h"
#include "client/UI/AddDevice/NicknameViewController.h"
#include "client/UI/AddDevice/NoDevicesFoundViewController.h"
#include "client/UI/AddDevice/PairDeviceViewController.h"
#include "client/UI/AddDevice/RegisterDeviceViewController.h"
#include "client/UI/AddDevice/SetupInstructions/SetupInstructionsWindowController.h"
#include "client/UI/AddDevice/Wellness/AddDeviceProfileViewController.h"
#include "client/UI/AddDevice/Wellness/AddDeviceSettingsViewController.h"
#include "client/UI/AddDevice/Wellness/PrimaryActivityTrackerWindowController.h"
#include "client/UI/AddDevice/WifiViewController.h"
#include "client/UI/Shared/AddDeviceImages.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/ModalWindowController.h"
#include "client/Util/WidgetHelpers.h"
#include "core/oauth/OAuthUtil.h"

namespace {

using namespace add_device;

bool has(const PageContext& context) { return context.navigationController && context.notificationCenter; }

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
template <class Door, class Make>
void registerStep(Make make, bool needsDevices = false) {
  PageFactory::registerPage<Door>(
      [needsDevices](const PageContext&, const doors::WizardStepArgs& args) -> std::optional<WizardStepArguments> {
        WizardStepArguments step;
        step.devices = args.devices.value_or(QList<ClientDevice>());
        if (needsDevices && step.devices.isEmpty()) return std::nullopt;
        step.data = AddDeviceData::of(args.addDeviceData);
        if (!step.data) return std::nullopt;
        step.wizard = dynamic_cast<QObject*>(args.wizardDelegate);
        step.runInModal = args.runInModal.value_or(false);
        step.keptNames = args.keptNames.value_or(QStringList());
        return step;
      },
      [make](const PageContext&, WizardStepArguments step) -> QWidget* { return make(step); });
}

// The Wi-Fi step: the add-device wizard's record (needed) and the wizard it reports to.
struct WifiArguments {
  AddDeviceData* data = nullptr;
  QObject* wizard = nullptr;
};

// The device a window of one device is for: the active one, or the one the unit names when that
// is another (none when the service does not know it).
ClientDevicePtr deviceOfUnit(quint32 unit) {
  ClientDevicePtr device = ActiveItem::sharedInstance().device();
  if (unit && (!device || device->unitID() != unit)) {
    IPCServiceProtocol* service = ServiceClient::shared().service();
    const std::optional<ClientDevice> managed = service ? service->getManagedDeviceWithID(unit) : std::nullopt;
    device = managed ? std::make_shared<const ClientDevice>(*managed) : nullptr;
  }
  return device;
}

// The profile page of one device as a sheet: it ends with the page's result (saved, the save
// failed and the user gave up, cancelled). Escape cancels as the page's Cancel does, and does
// nothing while the profile is being saved; it never ends the sheet as saved.
class ProfileSheet final : public ModalWindowController {
 public:
  ProfileSheet(AddDeviceProfileViewController* page, QWidget* parent)
      : ModalWindowController(page, true, parent), mPage(page) {}

  void reject() override {
    if (mPage && mPage->cancelButton() && mPage->cancelButton()->isEnabled()) mPage->cancelButtonPressed();
  }

 private:
  QPointer<AddDeviceProfileViewController> mPage;
};

}  // namespace

void registerAddDevicePages() {
  add_device_images::registerImages();
  registerStandardViewProviders();
  registerMarineViewProviders();
  registerChartCardViewProviders();
  PageFactory::registerPage<doors::DeviceSearchPage>(
      [](const PageContext& c,
         const doors::DeviceSearchPage::Args& args) -> std::optional<DeviceDetectionViewController::Options> {
        if (!has(c)) return std::nullopt;
        return args.marineOnly ? DeviceDetectionViewController::marineDetection()
                               : DeviceDetectionViewController::general(args.findAntDevices, args.webInstallAgent);
      },
      [](const PageContext& c, DeviceDetectionViewController::Options options) -> QWidget* {
        return new DeviceDetectionViewController(*c.navigationController, *c.notificationCenter,
                                                 ServiceClient::shared(), options);
      });
  PageFactory::registerPage<doors::AddDeviceWizardPage>(
      [](const PageContext& c, const doors::AddDeviceWizardPage::Args& args) -> std::optional<FoundDeviceArguments> {
        if (!has(c) || !args.device) return std::nullopt;
        FoundDeviceArguments found{*args.device, std::nullopt, args.webInstallAgent};
        found.update = args.update;
        return found;
      },
      [](const PageContext& c, FoundDeviceArguments found) -> QWidget* {
        return new AddDeviceWizardViewController(*c.navigationController, found.device, ServiceClient::shared(),
                                                 *c.notificationCenter, OAuthUtil::sharedInstance(),
                                                 PendingItem::sharedInstance(), found.update,
                                                 found.update ? found.agent : nullptr);
      });
  PageFactory::registerPage<doors::PairDevicePage>(
      [](const PageContext& c, const doors::PairDevicePage::Args& args) -> std::optional<FoundDeviceArguments> {
        if (!has(c) || !args.device) return std::nullopt;
        return FoundDeviceArguments{*args.device, std::nullopt, args.webInstallAgent};
      },
      [](const PageContext& c, FoundDeviceArguments found) -> QWidget* {
        return new PairDeviceViewController(found.device, ServiceClient::shared(), *c.navigationController,
                                            *c.notificationCenter, found.agent);
      });
  PageFactory::registerPage<doors::NoDevicesFoundPage>(
      [](const PageContext& c, const doors::NoDevicesFoundPage::Args& args) -> std::optional<NoDevicesArguments> {
        if (!has(c)) return std::nullopt;
        return NoDevicesArguments{args.displayBanner, args.webInstallAgent};
      },
      [](const PageContext& c, NoDevicesArguments none) -> QWidget* {
        return new NoDevicesFoundViewController(*c.navigationController, ServiceClient::shared(), *c.notificationCenter,
                                                none.displayBanner, none.agent);
      });
  PageFactory::registerPage<doors::NoMarineDeviceFoundPage>(
      [](const PageContext& c, doors::NoArgs) -> std::optional<NoArguments> {
        if (!has(c)) return std::nullopt;
        return NoArguments{};
      },
      [](const PageContext& c, NoArguments) -> QWidget* {
        return new NoMarineDeviceFoundViewController(*c.navigationController, *c.notificationCenter);
      });
  // The add-vessel wizard, for a found marine device and its network, a chart card, or the
  // account signed in on the search page (no arguments).
  PageFactory::registerPage<AddVesselWizardPage>(
      [](const PageContext& c,
         const AddVesselWizardPage::Args& args) -> std::optional<AddVesselWizardViewController::Products> {
        if (!has(c)) return std::nullopt;
        AddVesselWizardViewController::Products products;
        products.deviceInfo = args.device;
        products.networkDeviceInfos = args.networkDeviceInfos;
        products.networkChartInfos = args.networkCharts;
        products.cardInfo = args.cardInfo;
        products.cardImage = args.cardImage.value_or(QImage());
        return products;
      },
      [](const PageContext& c, AddVesselWizardViewController::Products products) -> QWidget* {
        return new AddVesselWizardViewController(*c.navigationController, *c.notificationCenter, std::move(products),
                                                 ServiceClient::shared(), PendingItem::sharedInstance());
      });
  // The wizard's own steps.
  registerStep<doors::NicknameStep>([](const WizardStepArguments& step) -> QWidget* {
    auto* page = new NicknameViewController(step.data, PendingItem::sharedInstance());
    page->setDelegate(step.wizard);
    page->setKeptNames(step.keptNames);
    return page;
  });
  registerStep<doors::ReplacementDeviceStep>(
      [](const WizardStepArguments& step) -> QWidget* {
        return new ReplacementDeviceViewController(step.devices, step.data, step.wizard, PendingItem::sharedInstance());
      },
      true);
  registerStep<doors::FirstSyncStep>([](const WizardStepArguments& step) -> QWidget* {
    auto* page = new FirstSyncViewController(step.data, ServiceClient::shared(), PendingItem::sharedInstance());
    page->setDelegate(step.wizard);
    return page;
  });
  registerStep<doors::FirstSyncFailureStep>([](const WizardStepArguments& step) -> QWidget* {
    auto* page = new FirstSyncFailureViewController(step.data, ServiceClient::shared(), PendingItem::sharedInstance());
    page->setDelegate(step.wizard);
    return page;
  });
  // The fitness-service profile ("runInModal": the device information page's form).
  registerStep<doors::ProfileStep>([](const WizardStepArguments& step) -> QWidget* {
    auto* page = new AddDeviceProfileViewController(step.data, PendingItem::sharedInstance().device(),
                                                    OAuthUtil::sharedInstance(), step.runInModal);
    page->setDelegate(step.wizard);
    return page;
  });
  registerStep<doors::RegistrationStep>([](const WizardStepArguments& step) -> QWidget* {
    auto* page =
        new AddDeviceRegistrationViewController(step.data, PendingItem::sharedInstance(), ServiceClient::shared());
    page->setDelegate(step.wizard);
    return page;
  });
  registerStep<doors::SettingsStep>([](const WizardStepArguments& step) -> QWidget* {
    auto* page = new AddDeviceSettingsViewController(step.data, PendingItem::sharedInstance().device(),
                                                     OAuthUtil::sharedInstance());
    page->setDelegate(step.wizard);
    return page;
  });
  // The last step's pages: the drive-log consent and the cellular data plan.
  PageFactory::registerPage<doors::DataCollectionStep>([](const PageContext&, const doors::WizardStepArgs& args) {
    auto* page = new DataCollectionViewController(ServiceClient::shared(), PendingItem::sharedInstance(),
                                                  args.hasUpdate.value_or(false));
    page->setDelegate(dynamic_cast<QObject*>(args.wizardDelegate));
    return page;
  });
  PageFactory::registerPage<doors::CellularDataSetupStep>([](const PageContext&, const doors::WizardStepArgs& args) {
    auto* page = new CellularDataSetupViewController(args.IMEI.value_or(QString()));
    page->setDelegate(dynamic_cast<QObject*>(args.wizardDelegate));
    return page;
  });
  // The navigation bar's re-pair sheet for the device shown ("unitId"), else the active one.
  PageFactory::registerWindow<doors::RePairDeviceWindow>(
      [](QWidget* parent, const doors::RePairDeviceWindow::Args& args) -> QDialog* {
        const ClientDevicePtr device = deviceOfUnit(args.unitId);
        if (!device) return PageFactory::standInWindow<doors::RePairDeviceWindow>(parent, args);
        return new RePairDeviceWindowController(*device, ServiceClient::shared(), parent);
      });
  // A device's fitness profile as a sheet (its information tab opens it when the profile is
  // incomplete); the window is always the page's modal form, with Save and Cancel.
  PageFactory::registerWindow<doors::AddDeviceProfileWindow>(
      [](QWidget* parent, const doors::AddDeviceProfileWindow::Args& args) -> QDialog* {
        const ClientDevicePtr device = deviceOfUnit(args.unitId);
        if (!device) return PageFactory::standInWindow<doors::AddDeviceProfileWindow>(parent, args);
        auto* page = new AddDeviceProfileViewController(nullptr, device, OAuthUtil::sharedInstance(), true);
        // The sheet is titled as the form it shows.
        page->setWindowTitle(localizedString(QStringLiteral("CompleteProfileHeader")));
        // The sheet takes the page's size: the size its views need (the largest of sign-in,
        // loading and form), not a new widget's default.
        page->resize(page->sizeHint());
        return new ProfileSheet(page, parent);
      });
  // Whether the device just added becomes the account's primary activity tracker: 1 Yes, 0 No.
  PageFactory::registerWindow<doors::PrimaryActivityTrackerWindow>(
      [](QWidget* parent, doors::NoArgs) -> QDialog* { return new PrimaryActivityTrackerWindowController(parent); });
  // The device information tab's registration sheet, for the active item's device.
  PageFactory::registerWindow<doors::RegisterDeviceWindow>([](QWidget* parent, doors::NoArgs args) -> QDialog* {
    ClientDevicePtr device = ActiveItem::sharedInstance().device();
    if (!device) return PageFactory::standInWindow<doors::RegisterDeviceWindow>(parent, args);
    return new RegisterDeviceWindowController(device, ServiceClient::shared(),
                                              RegisterDeviceViewController::Lookups::web(), parent);
  });
  PageFactory::registerWindow<doors::SetupInstructionsWindow>(
      [](QWidget* parent, const doors::SetupInstructionsWindow::Args& args) -> QDialog* {
        SetupInstructionsHelper helper(args.applicationKey, args.model, args.email);
        std::unique_ptr<SetupInstructionsWindowController> window = helper.getSetupInstructionsFromDeviceType();
        if (!window) return PageFactory::standInWindow<doors::SetupInstructionsWindow>(parent, args);
        window->setParent(parent, window->windowFlags());
        return window.release();
      });
  PageFactory::registerPage<KNAccountStep>([](const PageContext&, const KNAccountStep::Args& args) {
    auto data = args.data ? args.data->data : nullptr;
    if (!data) data = std::make_shared<AddDeviceAccountData>();
    auto* page = new KNAccountViewController(args.registrationRequired, data, ServiceClient::shared(),
                                             OAuthUtil::sharedInstance(), PendingItem::sharedInstance());
    // Opened by the add-device wizard: it moves on through the wizard and the sign-in's results
    // go into the wizard's record as well.
    page->setDelegate(args.wizardDelegate);
    page->setWizardData(AddDeviceData::of(args.addDeviceData));
    return page;
  });
  PageFactory::registerPage<doors::WifiStep>(
      [](const PageContext&, const doors::WizardStepArgs& args) -> std::optional<WifiArguments> {
        AddDeviceData* data = AddDeviceData::of(args.addDeviceData);
        if (!data) return std::nullopt;
        return WifiArguments{data, dynamic_cast<QObject*>(args.wizardDelegate)};
      },
      [](const PageContext& context, WifiArguments a) -> QWidget* {
        auto* page = new WifiViewController(a.data, context.notificationCenter);
        page->setDelegate(a.wizard);
        return page;
      });
}
