#include "client/UI/Shared/NavBarPeers.h"

#include "platform/Log.h"

void NullDeviceHubNavigation::navigateToDevice(const ClientDevice& device) {
  DLOG_INFO("Device hub not present: not selecting device {}", device.unitID());
}

void NullDeviceHubNavigation::navigateToAccount(const QString& customerGuid, quint32) {
  DLOG_INFO("Device hub not present: not selecting account {}", customerGuid);
}

void NullWebInstallFlow::checkForUpdatesWithManifestURL(const QUrl&) {
  DLOG_INFO("Web install not present: manifest ignored");
}
