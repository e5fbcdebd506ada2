#pragma once
// The doors of the update pages (Door.h) that other parts open: the windows that wait for a
// device and the marine update's intro page.

#include "client/Operations/UpdateRequest.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "core/services/marine/MarineMessages.h"
#include "core/updates/InstallRecords.h"
#include "core/updates/marine/ChartSubscriptionRecords.h"
#include "core/updates/marine/MarineSoftwareRecords.h"
#include "core/updates/universalmap/UniversalMapRecords.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace doors {

// The window that waits while the device of that unit asks the user to act on it.
struct DeviceActionRequiredWindow : WindowDoor {
  static constexpr char kName[] = "DeviceActionRequiredWindowController";
  struct Args {
    quint32 unitId = 0;

    static constexpr auto fields() { return std::tuple{field("unitId", &Args::unitId)}; }
  };
};

// The note that the vehicle information on the device has expired.
struct DeviceXMLExpiredWindow : WindowDoor {
  static constexpr char kName[] = "DeviceXMLExpiredViewController";
  using Args = NoArgs;
};

// What a sync that ended short left out, for the active device: the error's code and the files
// it names as not sent.
struct PartialSyncFailureWindow : WindowDoor {
  static constexpr char kName[] = "PartialSyncFailureWindowController";
  struct Args {
    qint64 errorCode = 0;
    QList<FailedFileInfo> failedFiles{};

    static constexpr auto fields() {
      return std::tuple{field("errorCode", &Args::errorCode), field("failedFiles", &Args::failedFiles)};
    }
  };
};

// The intro page of a run for the active item's device: what it installs, and whether that is
// the golf software alone. No page without a request. The unit, the update keys and the kind of
// request it was made from go with it for the stand-ins of the tests.
struct UpdateIntroPage : PageDoor {
  static constexpr char kName[] = "UpdateIntroViewController";
  struct Args {
    std::optional<UpdateRequest> updateRequest{};
    std::optional<bool> isGolfSoftwareUpdateOnly{};
    std::optional<quint32> unitId{};
    std::optional<QStringList> updateKeys{};
    std::optional<QString> requestKind{};
    // The kind and key of the one update asked for (a map offer of the dashboard).
    std::optional<quint64> updateType{};
    std::optional<QString> updateKey{};

    static constexpr auto fields() {
      return std::tuple{field("updateRequest", &Args::updateRequest),
                        field("isGolfSoftwareUpdateOnly", &Args::isGolfSoftwareUpdateOnly),
                        field("unitId", &Args::unitId),
                        field("updateKeys", &Args::updateKeys),
                        field("requestKind", &Args::requestKind),
                        field("updateType", &Args::updateType),
                        field("updateKey", &Args::updateKey)};
    }
  };
};

// The intro page of a web install: what it installs and the name of the content.
struct WebInstallIntroPage : PageDoor {
  static constexpr char kName[] = "WebInstallIntroViewController";
  struct Args {
    std::optional<UpdateRequest> updateRequest{};
    QString contentName{};

    static constexpr auto fields() {
      return std::tuple{field("updateRequest", &Args::updateRequest), field("contentName", &Args::contentName)};
    }
  };
};

// The intro of a marine install: a chart (with whether its free update may be used), a bought
// chart known by its region (which may take its free update unless told), a subscription, or the
// device's software update.
struct MarineUpdateIntroPage : PageDoor {
  static constexpr char kName[] = "MarineUpdateIntroViewController";
  struct Args {
    std::optional<Chart> chart{};
    std::optional<QString> sellableChartRegionId{};
    std::optional<bool> canUseUpdate{};
    std::optional<ChartSubscription> subscription{};
    std::optional<DeviceSoftwareUpdateResponse> swUpdateResponse{};
    // The account the subscription was bought with.
    std::optional<QString> customerGuid{};

    static constexpr auto fields() {
      return std::tuple{field("chart", &Args::chart),
                        field("sellableChartRegionId", &Args::sellableChartRegionId),
                        field("canUseUpdate", &Args::canUseUpdate),
                        field("subscription", &Args::subscription),
                        field("swUpdateResponse", &Args::swUpdateResponse),
                        field("customerGuid", &Args::customerGuid)};
    }
  };
};

// The progress page of a run of My Maps changes, or of one map installed to the computer, on the
// device given (else the active item's): it starts the run at the service and ends in its banner
// and the dashboard (failed changes in the transfer-error window). No page without one of the
// two requests. The page's own name is the update wizard's step; this run is asked for by its own.
struct MapChangesProgressPage : PageDoor {
  static constexpr char kName[] = "UniversalMapChangesProgress";
  struct Args {
    std::optional<UniversalMapUpdateRequest> changes{};
    std::optional<UniversalMapInstallToComputerRequest> computerInstall{};
    ClientDevicePtr device{};

    static constexpr auto fields() {
      return std::tuple{field("changes", &Args::changes), field("computerInstall", &Args::computerInstall),
                        field("device", &Args::device)};
    }
  };
};

}  // namespace doors
