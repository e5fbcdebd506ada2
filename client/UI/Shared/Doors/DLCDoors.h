#pragma once
// The doors of the downloadable content's pages (Door.h) that other parts open.

#include "client/UI/Shared/PageFactory.h"
#include "core/account/Account.h"

#include <QString>
#include <optional>

// The content kinds of the content options page (ContentOptionsPage's productType).
enum DLCContentKind : qint32 {
  kDLCContentKindSafetyCameras = 1,
  kDLCContentKindTraffic = 2,
};

namespace doors {

// The safety-camera (productType kDLCContentKindSafetyCameras) or traffic (kDLCContentKindTraffic)
// options of a country for the active device, which the unit (when not 0) must
// be; with a part number only that product is offered.
struct ContentOptionsPage : PageDoor {
  static constexpr char kName[] = "DLCOptionsViewController";
  struct Args {
    quint32 unitId = 0;
    std::optional<WlcCountry> country{};
    int productType = 0;
    std::optional<QString> partNumber{};

    static constexpr auto fields() {
      return std::tuple{field("unitId", &Args::unitId), field("country", &Args::country),
                        field("productType", &Args::productType), field("partNumber", &Args::partNumber)};
    }
  };
};

}  // namespace doors
