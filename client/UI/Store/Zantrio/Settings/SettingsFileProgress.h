#pragma once
// How an app's settings window follows the two operations it starts on the device: the read of
// the app's settings file and its write.

#include "core/operation/DeviceOpProgress.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

class IPCServiceProtocol;

namespace settings_file {

// Passes on a progress of the read (`readToken`) or the write (`saveToken`) of the settings file
// of app `appId` on device `unitId`; any other progress is not theirs. While the device is not
// mounted the operation is cancelled. At the read's end `read` gets the file (none when the read
// failed); at the write's end, after it is logged, `saved` gets whether it succeeded. The token
// of an ended operation is reset.
void followProgress(const DeviceOpProgress& progress, std::optional<OperationToken>& readToken,
                    std::optional<OperationToken>& saveToken, IPCServiceProtocol* service, quint32 unitId,
                    const QString& appId, const std::function<void(const std::optional<QByteArray>&)>& read,
                    const std::function<void(bool)>& saved);

}  // namespace settings_file
