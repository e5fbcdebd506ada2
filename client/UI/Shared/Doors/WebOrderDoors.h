#pragma once
// The doors of the web order's pages (Door.h): an order placed on the maker's web site goes to
// the device it was bought for.

#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/WebPurchaseInfo.h"

#include <optional>

namespace doors {

// The choice of the device a web order goes to; no page without an order.
struct SelectDevicePage : PageDoor {
  static constexpr char kName[] = "SelectDeviceViewController";
  struct Args {
    std::optional<WebPurchaseInfo> purchaseInfo{};

    static constexpr auto fields() { return std::tuple{field("purchaseInfo", &Args::purchaseInfo)}; }
  };
};

}  // namespace doors
