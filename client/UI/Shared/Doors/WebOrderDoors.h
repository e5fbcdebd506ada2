#pragma once
// The doors of the web order's pages (Door.h): an order placed on the maker's web site goes to
// the device it was bought for.

#include "client/UI/Shared/PageFactory.h"

#include <QVariantMap>

namespace doors {

// The choice of the device a web order goes to; the order as WebPurchaseInfo::toMap gives it.
struct SelectDevicePage : PageDoor {
  static constexpr char kName[] = "SelectDeviceViewController";
  struct Args {
    QVariantMap purchaseInfo{};

    static constexpr auto fields() { return std::tuple{field("purchaseInfo", &Args::purchaseInfo)}; }
  };
};

}  // namespace doors
