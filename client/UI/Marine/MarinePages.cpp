#include "client/UI/Marine/MarinePages.h"

#include "client/UI/Marine/ChartsViewController.h"
#include "client/UI/Shared/Doors/MarineDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"

void registerMarinePages() {
  PageFactory::registerPage<doors::ChartsPage>(
      [](const PageContext& c, doors::ChartsPage::Args args) -> std::optional<ChartsViewController::Arguments> {
        if (!c.navigationController) return std::nullopt;
        ChartsViewController::Arguments a;
        for (const QString& part : std::as_const(args.newPartNumbers)) a.newPartNumbers.insert(part);
        a.pendingProductName = std::move(args.pendingProductName);
        a.sellableChartRegionId = std::move(args.sellableChartRegionId);
        return a;
      },
      [](const PageContext& c, ChartsViewController::Arguments a) -> QWidget* {
        return new ChartsViewController(*c.navigationController, c.notificationCenter, ServiceClient::shared(),
                                        ActiveItem::sharedInstance(), std::move(a));
      });
}
