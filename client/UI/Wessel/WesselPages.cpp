#include "client/UI/Wessel/WesselPages.h"

#include "client/UI/Shared/Doors/WesselDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Wessel/SoundViewController.h"

void registerWesselPages() {
  // The page's device: the active one, or the one "unitId" names when that is another.
  PageFactory::registerPage<doors::SoundPage>(
      [](const PageContext&, const doors::SoundPage::Args& args) -> std::optional<std::shared_ptr<const ClientDevice>> {
        std::shared_ptr<const ClientDevice> device = ActiveItem::sharedInstance().device();
        if (args.unitId && (!device || device->unitID() != *args.unitId)) {
          IPCServiceProtocol* service = ServiceClient::shared().service();
          const std::optional<ClientDevice> named =
              service ? service->getManagedDeviceWithID(*args.unitId) : std::nullopt;
          device = named ? std::make_shared<const ClientDevice>(*named) : nullptr;
        }
        if (!device) return std::nullopt;
        return device;
      },
      [](const PageContext& context, std::shared_ptr<const ClientDevice> device) -> QWidget* {
        return new SoundViewController(ServiceClient::shared(), context.navigationController,
                                       context.notificationCenter, std::move(device));
      });
}
