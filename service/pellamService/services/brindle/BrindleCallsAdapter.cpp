#include "service/pellamService/services/brindle/BrindleCallsAdapter.h"

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

std::optional<Error> BrindleCallsAdapter::checkVolumeRoot(const BrindleContinueInstallRequest& request) const {
  const auto workspace = mWorkspace ? mWorkspace : Workspace::shared();
  if (workspace && isDetectedVolumeRoot(request.volumeRoot(), *workspace)) return std::nullopt;
  DLOG_ERROR("BrindleService: refused to go on with {} on \"{}\": it is no detected volume",
             request.token().identifier(), request.volumeRoot());
  return vastelError(kVastelRequestRefusedError,
                     QStringLiteral("The chosen folder is not the root of a connected volume."));
}

void BrindleCallsAdapter::continueBrindleMapUpdate(const BrindleContinueInstallRequest& request) {
  if (checkVolumeRoot(request)) return;
  // The regional-section install operation comes with the regional-map service.
  DLOG_WARN("BrindleService: regional map installs are not available in this build");
}
