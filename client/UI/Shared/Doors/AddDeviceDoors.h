#pragma once
// The doors of the add-device flow (Door.h) that other parts open.

#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/WizardDelegate.h"
#include "core/device/ClientDevice.h"
#include "core/device/DeviceRecords.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// The agent of a web install (client/UI/Update/WebInstallAgent.h), handed through a door
// without the door knowing it.
class WebInstallAgent;
Q_DECLARE_OPAQUE_POINTER(WebInstallAgent*)
Q_DECLARE_METATYPE(WebInstallAgent*)

namespace doors {

// The device search of the add-device flow, opened by the hub's add item, the new-device banner
// and a web install's device chooser.
struct DeviceSearchPage : PageDoor {
  static constexpr const char* kName = kDeviceSearchPage;
  struct Args {
    // The search also looks over ANT.
    bool findAntDevices = false;
    // The search lists marine devices and chart cards only.
    bool marineOnly = false;
    // The agent of the web install that searches, if any.
    WebInstallAgent* webInstallAgent = nullptr;

    static constexpr auto fields() {
      return std::tuple{field("findAntDevices", &Args::findAntDevices), field("marineOnly", &Args::marineOnly),
                        field("webInstallAgent", &Args::webInstallAgent)};
    }
  };
};

// The sheet that pairs the device of that unit again (else the active device) over ANT.
struct RePairDeviceWindow : WindowDoor {
  static constexpr char kName[] = "RePairDeviceWindowController";
  struct Args {
    quint32 unitId = 0;

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId)}; }
  };
};

// The fitness profile of the device of that unit, as a sheet of its own.
struct AddDeviceProfileWindow : WindowDoor {
  static constexpr char kName[] = "AddDeviceProfileViewController";
  struct Args {
    quint32 unitId = 0;
    bool modal = false;

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId), field("modal", &Args::modal)}; }
  };
};

// The registration sheet of the active device, which its information tab opens.
struct RegisterDeviceWindow : WindowDoor {
  static constexpr char kName[] = "RegisterDeviceWindowController";
  using Args = NoArgs;
};

// The question which of the user's devices tracks the activity.
struct PrimaryActivityTrackerWindow : WindowDoor {
  static constexpr char kName[] = "PrimaryActivityTrackerWindowController";
  using Args = NoArgs;
};

// The add-device wizard of a found device, with the update it was found for (an update object,
// UpdateItems.h) and the web install that started the search, which goes on only with that update.
struct AddDeviceWizardPage : PageDoor {
  static constexpr char kName[] = "AddDeviceWizardViewController";
  struct Args {
    std::optional<ClientDeviceInfo> device{};
    std::optional<QVariant> update{};
    WebInstallAgent* webInstallAgent = nullptr;

    static constexpr auto fields() {
      return std::tuple{field("device", &Args::device), field("update", &Args::update),
                        field("webInstallAgent", &Args::webInstallAgent)};
    }
  };
};

// The pairing page of a found device, for the web install that started the search, if any.
struct PairDevicePage : PageDoor {
  static constexpr char kName[] = "PairDeviceViewController";
  struct Args {
    std::optional<ClientDeviceInfo> device{};
    WebInstallAgent* webInstallAgent = nullptr;

    static constexpr auto fields() {
      return std::tuple{field("device", &Args::device), field("webInstallAgent", &Args::webInstallAgent)};
    }
  };
};

// What a search that found no device shows, with its banner when asked.
struct NoDevicesFoundPage : PageDoor {
  static constexpr char kName[] = "NoDevicesFoundViewController";
  struct Args {
    bool displayBanner = false;
    WebInstallAgent* webInstallAgent = nullptr;

    static constexpr auto fields() {
      return std::tuple{field("displayBanner", &Args::displayBanner), field("webInstallAgent", &Args::webInstallAgent)};
    }
  };
};

// What a marine search that found no device shows.
struct NoMarineDeviceFoundPage : PageDoor {
  static constexpr char kName[] = "NoMarineDeviceFoundViewController";
  using Args = NoArgs;
};

// The set-up instructions of a device type (its application key and model) for the account's
// address; no window for a type without instructions.
struct SetupInstructionsWindow : WindowDoor {
  static constexpr char kName[] = "SetupInstructionsWindowController";
  struct Args {
    QString applicationKey{};
    QString model{};
    QString email{};

    static constexpr auto fields() {
      return std::tuple{field("applicationKey", &Args::applicationKey), field("model", &Args::model),
                        field("email", &Args::email)};
    }
  };
};

// What a step page of the add-device wizard is opened with: the wizard it reports to and the
// wizard's record of the device being added (an AddDeviceData), without which there is no page,
// and that device; the wizard fills these in. Some steps take more.
struct WizardStepArgs {
  WizardDelegate* wizardDelegate = nullptr;
  QObject* addDeviceData = nullptr;
  std::optional<ClientDevice> clientDevice{};
  std::optional<ClientDeviceInfo> device{};
  // The user's devices of the same model, which the new one may replace (the replacement step).
  std::optional<QList<ClientDevice>> devices{};
  // The names the user's other devices keep (the nickname step).
  std::optional<QStringList> keptNames{};
  // The profile step as the device information page's form.
  std::optional<bool> runInModal{};
  // The wizard runs for an update (the drive-log consent step).
  std::optional<bool> hasUpdate{};
  // The device's IMEI (the cellular data step).
  std::optional<QString> IMEI{};

  static constexpr auto fields() {
    return std::tuple{field("wizardDelegate", &WizardStepArgs::wizardDelegate),
                      field("addDeviceData", &WizardStepArgs::addDeviceData),
                      field("clientDevice", &WizardStepArgs::clientDevice),
                      field("device", &WizardStepArgs::device),
                      field("devices", &WizardStepArgs::devices),
                      field("keptNames", &WizardStepArgs::keptNames),
                      field("runInModal", &WizardStepArgs::runInModal),
                      field("hasUpdate", &WizardStepArgs::hasUpdate),
                      field("IMEI", &WizardStepArgs::IMEI)};
  }
};

// The wizard's steps (the last the Wi-Fi networks of the device settings).
struct WizardStepDoor : PageDoor {
  using Args = WizardStepArgs;
};
struct NicknameStep : WizardStepDoor {
  static constexpr char kName[] = "NicknameViewController";
};
struct ReplacementDeviceStep : WizardStepDoor {
  static constexpr char kName[] = "ReplacementDeviceViewController";
};
struct FirstSyncStep : WizardStepDoor {
  static constexpr char kName[] = "FirstSyncViewController";
};
struct FirstSyncFailureStep : WizardStepDoor {
  static constexpr char kName[] = "FirstSyncFailureViewController";
};
struct ProfileStep : WizardStepDoor {
  static constexpr char kName[] = "AddDeviceProfileViewController";
};
struct RegistrationStep : WizardStepDoor {
  static constexpr char kName[] = "AddDeviceRegistrationViewController";
};
struct SettingsStep : WizardStepDoor {
  static constexpr char kName[] = "AddDeviceSettingsViewController";
};
struct DataCollectionStep : WizardStepDoor {
  static constexpr char kName[] = "DataCollectionViewController";
};
struct CellularDataSetupStep : WizardStepDoor {
  static constexpr char kName[] = "CellularDataSetupViewController";
};
struct WifiStep : WizardStepDoor {
  static constexpr char kName[] = "WifiViewController";
};

}  // namespace doors
