#pragma once
// The service calls of the Wi-Fi pod and set-up sheet, in one place: the read of a device's
// Wi-Fi settings and the write of its whole network list. Rows travel as their plain records.

#include "client/UI/Manage/AccessPointModel.h"
#include "client/UI/Util/ServiceClient.h"
#include "core/operation/OperationToken.h"
#include "core/operation/wifi/WifiSettings.h"

#include <QList>
#include <memory>
#include <optional>

using AccessPointModelPtr = std::shared_ptr<AccessPointModel>;

namespace wifi_operations {

// No token while the service is not connected or does not know the device.
std::optional<OperationToken> startRead(ServiceClient& client, quint32 unitID);
std::optional<OperationToken> startWrite(ServiceClient& client, const WriteWifiSettingsRequest& request);
// The request that makes the device keep exactly these networks.
WriteWifiSettingsRequest writeRequest(quint32 unitID, const QList<AccessPointModelPtr>& rows,
                                      const std::optional<OAuthInfoWifi>& credentials, bool verify);
// The SSIDs of the rows, for the log (passwords never go there).
QString ssidList(const QList<AccessPointModelPtr>& rows);

}  // namespace wifi_operations
