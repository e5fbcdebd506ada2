#include "client/UI/Manage/WifiOperations.h"

#include "platform/Error.h"
#include "platform/Log.h"

#include <QStringList>
#include <QVariant>

namespace wifi_operations {

std::optional<OperationToken> startRead(ServiceClient& client, quint32 unitID) {
  IPCServiceProtocol* service = client.service();
  if (!service) return std::nullopt;
  return service->startReadWifiSettings(unitID);
}

std::optional<OperationToken> startWrite(ServiceClient& client, const WriteWifiSettingsRequest& request) {
  IPCServiceProtocol* service = client.service();
  if (!service) return std::nullopt;
  Error error;
  std::optional<OperationToken> token = service->startWriteWifiSettings(request, &error);
  if (!token)
    DLOG_WARN("The service started no Wi-Fi write for device {}: {}", request.unitID(), error.localizedDescription());
  return token;
}

WriteWifiSettingsRequest writeRequest(quint32 unitID, const QList<AccessPointModelPtr>& rows,
                                      const std::optional<OAuthInfoWifi>& credentials, bool verify) {
  WriteWifiSettingsRequest request(unitID);
  QList<AccessPoint> points;
  for (const AccessPointModelPtr& row : rows) points << row->accessPoint();
  request.setAccessPoints(points);
  request.setOAuthInfo(credentials);
  request.setVerifyNetworks(verify);
  return request;
}

QString ssidList(const QList<AccessPointModelPtr>& rows) {
  QStringList names;
  for (const AccessPointModelPtr& row : rows) names << row->ssid();
  return names.join(QStringLiteral(", "));
}

}  // namespace wifi_operations
