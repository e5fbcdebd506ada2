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
      {kAppInstallSupportURLKey, QStringLiteral("https://support.dodoze.com/en-US/?productId=ostrel&contentId=apps-widgets-install")},
      {kLowBatteryVideoURLKey, QStringLiteral("https://support.dodoze.com/en-US/?productId=trunnelfit&contentId=replace-battery-video")},
      {kLowBatteryHelpURLKey, QStringLiteral("https://support.dodoze.com/en-US/?productId=trunnelmove&contentId=battery")},
  };
}

void registerDefaultSettings() { platform::UserDefaults::standard().registerDefaults(defaultSettings()); }

}  // namespace client_settings
