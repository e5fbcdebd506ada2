#pragma once
// The doors of the web order's pages (Door.h): an order placed on the maker's web site goes to
// the device it was bought for.

#include "client/UI/Shared/PageFactory.h"
#include "core/device/ClientDevice.h"
#include "platform/Error.h"

#include <QVariantList>
#include <QVariantMap>
#include <optional>

// What the add-device window found, read after it closed: the device that can take the order,
// else the failure of the compatibility check (neither when it was cancelled or found nothing).
class DeviceFoundWindow {
 public:
  virtual ~DeviceFoundWindow() = default;
  virtual const std::optional<ClientDevice>& compatibleDevice() const = 0;
  virtual const std::optional<Error>& error() const = 0;
};

namespace doors {

// The choice of the device a web order goes to; the order as WebPurchaseInfo::toMap gives it.
struct SelectDevicePage : PageDoor {
  static constexpr char kName[] = "SelectDeviceViewController";
  struct Args {
    QVariantMap purchaseInfo{};

    static constexpr auto fields() { return std::tuple{field("purchaseInfo", &Args::purchaseInfo)}; }
  };
};

// The window that adds a device for a web order (its part number and shop locale), leaving out
// the units already listed; the opener reads its DeviceFoundWindow.
struct AddDeviceWindow : WindowDoor {
  static constexpr char kName[] = "AddDeviceWindowController";
  struct Args {
    QVariantMap purchaseInfo{};
    QVariantList unitIdBlacklist{};

    static constexpr auto fields() {
      return std::tuple{field("purchaseInfo", &Args::purchaseInfo), field("unitIdBlacklist", &Args::unitIdBlacklist)};
    }
  };
};

}  // namespace doors
