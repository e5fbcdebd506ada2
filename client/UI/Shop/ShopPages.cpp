#include "client/UI/Shop/ShopPages.h"

#include "client/UI/Shared/Doors/ShopDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Shop/SelectItemViewController.h"
#include "client/UI/Shop/ShopCategoryViewController.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"

void registerShopPages() {
  // The page's arguments: the active device and the country chosen for the shop.
  struct Arguments {
    ClientDevicePtr device;
    WlcCountry country;
  };
  PageFactory::registerPage<doors::ShopCategoryPage>(
      [](const PageContext&, const doors::ShopCategoryPage::Args& args) -> std::optional<Arguments> {
        const ClientDevicePtr device = ActiveItem::sharedInstance().device();
        if (!device || !args.country || args.country->name.isEmpty()) return std::nullopt;
        return Arguments{device, *args.country};
      },
      [](const PageContext& context, Arguments page) -> QWidget* {
        return new ShopCategoryViewController(page.device, ServiceClient::shared(), context, page.country);
      });
  PageFactory::registerPage<doors::SelectItemPage>(
      [](const PageContext& context, const doors::SelectItemPage::Args& args) -> QWidget* {
        QPointer<QObject> delegate = args.delegate;
        auto completion = [delegate](const QStringList& identifiers) {
          if (auto* chooser = dynamic_cast<ItemChoiceDelegate*>(delegate.data())) chooser->itemsChosen(identifiers);
        };
        return new SelectItemViewController(args.selectables, context.navigationController, args.requiresITLogin,
                                            args.numberToChoose, completion, args.unitId);
      });
}
