#include "client/UI/MusicManagement/MusicManagementPages.h"

#include "client/UI/MusicManagement/Apps/MusicAppsViewController.h"
#include "client/UI/MusicManagement/MusicManagementViewController.h"
#include "client/UI/Shared/Doors/MusicDoors.h"
#include "client/UI/Shared/PageFactory.h"
#include "client/UI/Util/ActiveItem.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/oauth/OAuthUtil.h"
#include "platform/Log.h"

namespace {

// A page of a device's music: the device the unit names, else the active one; none (logged with
// `missing`) without a device.
template <typename Door, typename Page>
void registerDevicePage(const char* missing) {
  PageFactory::registerPage<Door>(
      [missing](const PageContext&, const typename Door::Args& args) -> std::optional<ClientDevicePtr> {
        ClientDevicePtr device = pageDevice(args.unitId);
        if (!device) {
          DLOG_WARN("{}", missing);
          return std::nullopt;
        }
        return device;
      },
      [](const PageContext& context, ClientDevicePtr device) -> QWidget* {
        return new Page(device, ServiceClient::shared(), OAuthUtil::sharedInstance(), context.navigationController,
                        context.notificationCenter);
      });
}

}  // namespace

void registerMusicManagementPages() {
  registerDevicePage<doors::MusicManagementPage, MusicManagementViewController>(
      "MusicManagementViewController - there is no device for the music page");
  registerDevicePage<doors::MusicAppsPage, MusicAppsViewController>(
      "MusicAppsViewController - there is no device for the music apps");
}
