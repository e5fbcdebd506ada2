#include "client/UI/DLC/DLCPages.h"

#include "client/UI/DLC/DLCOptionsViewController.h"
#include "client/UI/Shared/Doors/DLCDoors.h"
#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Util/ActiveItem.h"

namespace {

// The active item's device, when the unit (not 0) names no other one.
ClientDevicePtr deviceFor(quint32 unit) {
  ClientDevicePtr device = ActiveItem::sharedInstance().device();
  if (!device || (unit != 0 && device->unitID() != unit)) return nullptr;
  return device;
}

// A part number of the arguments, when one is given.
std::optional<QString> partNumberOf(const std::optional<QString>& given) {
  if (!given || given->isEmpty()) return std::nullopt;
  return given;
}

// The safety-camera or traffic options of a country for the device ("unitId", "country",
// "productType", optional "partNumber").
struct DLCOptionsArguments {
  ClientDevicePtr device;
  WlcCountry country;
  std::optional<QString> partNumber;
  int kind = 0;
};

}  // namespace

void registerDLCPages() {
  PageFactory::registerPage<doors::ContentOptionsPage>(
      [](const PageContext&, const doors::ContentOptionsPage::Args& args) -> std::optional<DLCOptionsArguments> {
        const std::optional<WlcCountry>& country = args.country;
        const ClientDevicePtr device = deviceFor(args.unitId);
        const int kind = args.productType;
        if (!country || !device || (kind != kDLCContentKindSafetyCameras && kind != kDLCContentKindTraffic))
          return std::nullopt;
        return DLCOptionsArguments{device, *country, partNumberOf(args.partNumber), kind};
      },
      [](const PageContext& context, DLCOptionsArguments a) -> QWidget* {
        return new DLCOptionsViewController(a.device, a.country, context.navigationController,
                                            context.notificationCenter, a.partNumber, a.kind);
      });
}
