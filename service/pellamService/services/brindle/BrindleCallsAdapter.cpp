#include "service/pellamService/services/brindle/BrindleCallsAdapter.h"

#include "DeviceLib/Detection/DetectedVolumes.h"
#include "platform/Log.h"
#include "platform/VastelErrors.h"

bool BrindleCallsAdapter::checkVolumeRoot(const BrindleContinueInstallRequest& request, Error* error) const {
  const auto workspace = mWorkspace ? mWorkspace : Workspace::shared();
  if (workspace && isDetectedVolumeRoot(request.volumeRoot(), *workspace)) return true;
  DLOG_ERROR("BrindleService: refused to go on with {} on \"{}\": it is no detected volume",
             request.token().identifier(), request.volumeRoot());
  vastelError(kVastelRequestRefusedError, QStringLiteral("The chosen folder is not the root of a connected volume."))
      .assignTo(error);
  return false;
}

void BrindleCallsAdapter::continueBrindleMapUpdate(const BrindleContinueInstallRequest& request) {
  if (!checkVolumeRoot(request)) return;
  // The regional-section install operation comes with the regional-map service.
  DLOG_WARN("BrindleService: regional map installs are not available in this build");
}
