#include "client/UI/Manage/DeviceSettingsPages.h"

#include "client/UI/AddDevice/AddDeviceData.h"
#include "client/UI/AddDevice/AddDeviceFlow.h"
#include "client/UI/AddDevice/WifiViewController.h"
#include "client/UI/Manage/Utilities/ConfigureSettingsPodViewController.h"
#include "client/UI/Manage/Utilities/UtilitiesViewController.h"
#include "client/UI/Manage/WiFiPodViewController.h"
#include "client/UI/PageFactory.h"

void registerDeviceSettingsPages() {
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kConfigureSettingsPod),
                                            [](UtilitiesViewController& tab, BannerBar* notificationCenter) {
                                              return new ConfigureSettingsPodViewController(&tab, notificationCenter);
                                            });
  UtilitiesViewController::registerPodMaker(QString::fromLatin1(kWiFiPod),
                                            [](UtilitiesViewController& tab, BannerBar* notificationCenter) {
                                              return new WiFiPodViewController(&tab, notificationCenter);
                                            });
  PageFactory::registerPage(
      QStringLiteral("WifiViewController"), [](const PageContext& context, const QVariantMap& arguments) -> QWidget* {
        AddDeviceData* data = AddDeviceData::fromArguments(arguments);
        if (!data) return PageFactory::standInPage(QStringLiteral("WifiViewController"), arguments);
        auto* page = new WifiViewController(data, context.notificationCenter);
        page->setDelegate(arguments.value(add_device::key(add_device::kWizardDelegate)).value<QObject*>());
        return page;
      });
}
