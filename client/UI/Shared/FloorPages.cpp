#include "client/UI/Shared/FloorPages.h"

#include "client/UI/Shared/AppPermissions.h"
#include "client/UI/Shared/ConnectDeviceWindowController.h"
#include "client/UI/Shared/Doors/FloorDoors.h"
#include "client/UI/Shared/HelpWindowController.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shared/TradingTermsWindowController.h"
#include "client/UI/Shared/WlcCountrySelectWindowController.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/Widgets/DiscountCodeWidget.h"
#include "client/Util/WidgetHelpers.h"

namespace {

// The discount-code field: its label and action texts and the page it reports to (needed).
struct DiscountCodeArguments {
  QString label;
  QString action;
  DiscountCodeWidgetProtocol* delegate = nullptr;
};

}  // namespace

void registerFloorPages() {
  // The permissions of a watch app, which the store's, the music apps' and the update pages ask.
  PageFactory::registerWindow<doors::AppPermissionsWindow>([](QWidget* parent, doors::AppPermissionsWindow::Args args) {
    return new AppPermissionsWindowController(args.appName, args.permissions, parent);
  });
  // The help window, which the hub's welcome banner opens.
  PageFactory::registerWindow<doors::HelpWindow>([](QWidget*, doors::NoArgs) -> QDialog* {
    auto* help = new HelpWindowController(0, &ServiceClient::shared());
    help->setAttribute(Qt::WA_DeleteOnClose);
    return help;
  });
  // The connect-device window for "unitId"; with "reconnect", the form that asks the user to
  // plug a device in again, in its own words.
  PageFactory::registerWindow<doors::ConnectDeviceWindow>(
      [](QWidget* parent, const doors::ConnectDeviceWindow::Args& args) -> QDialog* {
        ServiceClient& client = ServiceClient::shared();
        IPCServiceProtocol* service = client.service();
        const auto device = service ? service->getFullDevice(args.unitId) : std::nullopt;
        if (!device) return PageFactory::standInWindow<doors::ConnectDeviceWindow>(parent, args);
        return new ConnectDeviceWindowController(*device, client, args.reconnect.value_or(false), parent);
      });
  PageFactory::registerPage<doors::DiscountCodeField>(
      [](const PageContext&, const doors::DiscountCodeField::Args& args) -> std::optional<DiscountCodeArguments> {
        auto* delegate = dynamic_cast<DiscountCodeWidgetProtocol*>(args.delegate);
        if (!delegate) return std::nullopt;
        return DiscountCodeArguments{localizedString(args.labelKey), localizedString(args.actionKey), delegate};
      },
      [](const PageContext&, DiscountCodeArguments a) -> QWidget* {
        return new DiscountCodeWidget(a.label, a.action, a.delegate);
      });
  PageFactory::registerWindow<doors::CountrySelectWindow>(
      [](QWidget* parent, const doors::CountrySelectWindow::Args& args) -> QDialog* {
        if (args.countries) return new WlcCountrySelectWindowController(*args.countries, parent);
        if (args.partNumbers) return new WlcCountrySelectWindowController(*args.partNumbers, args.unitId, parent);
        return new WlcCountrySelectWindowController(args.unitId, parent);
      });
  PageFactory::registerWindow<doors::TradingTermsWindow>(
      [](QWidget* parent, const doors::NoArgs&) -> QDialog* { return new TradingTermsWindowController(parent); });
}
