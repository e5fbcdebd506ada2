#include "client/UI/DeviceSettingsPages.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/WifiViewController.h"
#include "client/UI/Manage/Utilities/ConfigureSettingsPodViewController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Manage/WiFiPodViewController.h"
#include "client/UI/Shared/Doors/AddDeviceDoors.h"
#include "client/UI/Shared/Doors/ManageDoors.h"
#include "client/UI/Shared/PageFactory.h"

namespace {

// The Wi-Fi step: the add-device wizard's record (needed) and the wizard it reports to.
struct WifiArguments {
  AddDeviceData* data = nullptr;
  QObject* wizard = nullptr;
};

}  // namespace

void registerDeviceSettingsPages() {
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kConfigureSettingsPod),
                                            [](UtilitiesViewController& tab, BannerBar* notificationCenter) {
                                              return new ConfigureSettingsPodViewController(&tab, notificationCenter);
                                            });
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kWiFiPod),
                                            [](UtilitiesViewController& tab, BannerBar* notificationCenter) {
                                              return new WiFiPodViewController(&tab, notificationCenter);
                                            });
  PageFactory::registerPage<doors::WifiPod>([](const PageContext& context, doors::WifiPod::Args args) -> QWidget* {
    return new WiFiPodViewController(context.notificationCenter, args.wifiResponse, args.wifiOAuth);
  });
  PageFactory::registerPage<doors::WifiStep>(
      [](const PageContext&, const doors::WizardStepArgs& args) -> std::optional<WifiArguments> {
        AddDeviceData* data = AddDeviceData::of(args.addDeviceData);
        if (!data) return std::nullopt;
        return WifiArguments{data, args.wizardDelegate};
      },
      [](const PageContext& context, WifiArguments a) -> QWidget* {
        auto* page = new WifiViewController(a.data, context.notificationCenter);
        page->setDelegate(a.wizard);
        return page;
      });
}
