#include "client/UI/Store/Zantrio/Settings/SettingsFileProgress.h"

#include "core/IPC/IPCServiceProtocol.h"
#include "core/operation/OperationTypes.h"
#include "platform/Log.h"

namespace settings_file {

void followProgress(const DeviceOpProgress& progress, std::optional<OperationToken>& readToken,
                    std::optional<OperationToken>& saveToken, IPCServiceProtocol* service, quint32 unitId,
                    const QString& appId, const std::function<void(const std::optional<QByteArray>&)>& read,
                    const std::function<void(bool)>& saved) {
  const bool isRead = readToken && progress.token() == *readToken;
  const bool isWrite = saveToken && progress.token() == *saveToken;
  if (!isRead && !isWrite) return;
  if ((progress.barriers() & kBarrierDeviceNotMounted) && !progress.isComplete()) {
    if (service) service->cancelOperation(progress.token(), unitId);
  }
  if (!progress.isComplete()) return;
  if (isRead) {
    readToken.reset();
    const auto* file = progress.info().responseAs<QByteArray>();
    read(progress.phase() == kPhaseSucceeded && file ? std::optional<QByteArray>(*file) : std::nullopt);
    return;
  }
  saveToken.reset();
  const bool succeeded = progress.phase() == kPhaseSucceeded;
  if (succeeded) DLOG_INFO("Successfully saved settings file for app {}.", appId);
  else DLOG_ERROR("Failed to save settings file for app {}.", appId);
  saved(succeeded);
}

}  // namespace settings_file
