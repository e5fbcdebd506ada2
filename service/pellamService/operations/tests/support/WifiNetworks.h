#pragma once
// A Wi-Fi network of the configuration tests.

#include "core/operation/wifi/WifiSettings.h"

namespace devicefiles {

inline AccessPoint network(const QString& ssid, const QString& password, qint32 security = kWifiSecurityWPA2) {
  AccessPoint point;
  point.setSsid(ssid);
  point.setPassword(password);
  point.setSecurityType(security);
  return point;
}

}  // namespace devicefiles
