#include "service/pellamService/services/marine/MarineCallsAdapter.h"

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "platform/Log.h"

bool MarineCallsAdapter::acceptsInstallPath(const ChartInstallRequest& request) const {
  const auto workspace = mWorkspace ? mWorkspace : Workspace::shared();
  if (workspace && isDetectedVolumeRoot(request.installPath(), *workspace)) return true;
  DLOG_ERROR("MarineService: refused a chart install to \"{}\": it is no detected card volume", request.installPath());
  return false;
}

std::optional<OperationToken> MarineCallsAdapter::startMarineInstall(const ChartInstallRequest& request) {
  if (!acceptsInstallPath(request)) return std::nullopt;
  // The chart install operation comes with the marine charts service.
  DLOG_WARN("MarineService: chart installs are not available in this build");
  return std::nullopt;
}
