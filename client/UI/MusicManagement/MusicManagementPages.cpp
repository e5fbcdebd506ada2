#include "client/UI/MusicManagement/MusicManagementPages.h"

#include "client/UI/MusicManagement/Apps/MusicAppsViewController.h"
#include "client/UI/MusicManagement/MusicManagementViewController.h"
#include "client/UI/Shared/Doors/MusicDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

void registerMusicManagementPages() {
  PageFactory::registerPage<doors::MusicManagementPage>(
      [](const PageContext&, const doors::MusicManagementPage::Args& args) -> std::optional<ClientDevicePtr> {
        ClientDevicePtr device = pageDevice(args.unitId);
        if (!device) {
          DLOG_WARN("MusicManagementViewController - there is no device for the music page");
          return std::nullopt;
        }
        return device;
      },
      [](const PageContext& context, ClientDevicePtr device) -> QWidget* {
        return new MusicManagementViewController(device, ServiceClient::shared(), OAuthUtil::sharedInstance(),
                                                 context.navigationController, context.notificationCenter);
      });
  PageFactory::registerPage<doors::MusicAppsPage>(
      [](const PageContext&, const doors::MusicAppsPage::Args& args) -> std::optional<ClientDevicePtr> {
        ClientDevicePtr device = pageDevice(args.unitId);
        if (!device) {
          DLOG_WARN("MusicAppsViewController - there is no device for the music apps");
          return std::nullopt;
        }
        return device;
      },
      [](const PageContext& context, ClientDevicePtr device) -> QWidget* {
        return new MusicAppsViewController(device, ServiceClient::shared(), OAuthUtil::sharedInstance(),
                                           context.navigationController, context.notificationCenter);
      });
}
