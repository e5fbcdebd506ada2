#include "client/UI/web-order/WebOrderPages.h"

#include "client/UI/Shared/Doors/WebOrderDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ServiceClient.h"
#include "client/UI/web-order/SelectDeviceViewController.h"
#include "core/oauth/OAuthUtil.h"

void registerWebOrderPages() {
  // The web order is the page's arguments; it needs the navigation as well.
  PageFactory::registerPage<doors::SelectDevicePage>(
      [](const PageContext& context, const doors::SelectDevicePage::Args& args) -> std::optional<WebPurchaseInfo> {
        if (!context.navigationController) return std::nullopt;
        return args.purchaseInfo;
      },
      [](const PageContext& context, WebPurchaseInfo info) -> QWidget* {
        return new SelectDeviceViewController(info, context, ServiceClient::shared(), OAuthUtil::sharedInstance());
      });
}
