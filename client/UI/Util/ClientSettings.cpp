#include "client/UI/Util/ClientSettings.h"

#include "platform/UserDefaults.h"

#include <QStringList>

namespace client_settings {

QVariantMap defaultSettings() {
  return {
      {kServiceDataWaitKey, 60.0},
      {kMtpHolderProgramsKey, QStringList{QStringLiteral("gvfsd-mtp")}},
      {kMtpWatchIntervalKey, 5.0},
      {kAntHollanProgramKey, QStringLiteral("hollan")},
      {kAntBriscoProgramKey, QStringLiteral("brisco-updater")},
      {kTimeServerHostKey, QStringLiteral("pool.ntp.org")},
      {kTimeServerPortKey, 123},
      {kAppInstallSupportURLKey,
       QStringLiteral("https://support.dodoze.com/en-US/?productId=ostrel&contentId=apps-widgets-install")},
      {kLowBatteryVideoURLKey,
       QStringLiteral("https://support.dodoze.com/en-US/?productId=trunnelfit&contentId=replace-battery-video")},
      {kLowBatteryHelpURLKey,
       QStringLiteral("https://support.dodoze.com/en-US/?productId=trunnelmove&contentId=battery")},
      // The service opens this program when a device connects unless the user said no.
      {QStringLiteral("open_application_on_device_connection"), true},
      {kProductSupportPageURLKey, QStringLiteral("https://support.dodoze.com/en-US/?productId=ostrel")},
      {kAntTroubleshootingPageURLKey,
       QStringLiteral("https://support.dodoze.com/en-US/?productId=ostrel&contentId=ant-troubleshooting")},
      {kProductSupportSendTimeoutKey, 600.0},
      {kPrepareProgressTimeoutKey, 60.0},
      {kMarineCardSpaceTimeoutKey, 60.0},
      {kAutoOemMapInstructionsURLKey,
       QStringLiteral("https://support.dodoze.com/en-US/?productId=ostrel&contentId=partner-map-update")},
      {kPartialSyncUnauthorizedURLKey,
       QStringLiteral("https://support.dodoze.com/en-US/?productId=ostrel&contentId=sync-unauthorized")},
      {kRemoveDeviceFilesURLKey,
       QStringLiteral("https://support.dodoze.com/en-US/?productId=ostrel&contentId=remove-device-files")},
      {kGeneralSupportURLKey, QStringLiteral("https://support.dodoze.com/en-US/")},
      {kOnetimeMapUpdaterURLKey, QStringLiteral("https://download.dodoze.com/software/OnetimeMapUpdater.dmg")},
      {kAddDeviceAutomotiveHelpURLKey,
       QStringLiteral("https://support.dodoze.com/en-US/?productId=ostrel&contentId=connect-automotive-device")},
      {kAutoOemSiteURLKey, QStringLiteral("https://www.dodoze.com/en-US/automotive/partners/")},
      {kDrovasPortalURLKey, QStringLiteral("https://explore.dodoze.com/drovas/")},
      {kAntStickShopURLKey, QStringLiteral("https://buy.dodoze.com/en-US/shop/ant-usb-stick")},
      {kChartSdCardManualURLKey,
       QStringLiteral("https://support.dodoze.com/en-US/?productId=ostrel&contentId=prepare-chart-sd-card")},
      {kCarrierNameKey, QStringLiteral("Aldermoor Mobile")},
      {kCarrierActivationURLKey,
       QStringLiteral("https://www.aldermoor-mobile.example/bring-your-own-device/#checkDevice")},
      {kCarrierSupportURLKey, QStringLiteral("https://www.aldermoor-mobile.example/support/")},
  };
}

void registerDefaultSettings() { platform::UserDefaults::standard().registerDefaults(defaultSettings()); }

}  // namespace client_settings
