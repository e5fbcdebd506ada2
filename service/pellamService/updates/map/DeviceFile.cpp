#include "service/pellamService/updates/map/DeviceFile.h"

#include "service/pellamService/devices/XMLDevice.h"

QString DeviceFile::description() const {
  return QStringLiteral("(%1) : %2").arg(isInternal() ? QStringLiteral("Internal") : QStringLiteral("SD"), mPath);
}

size_t qHash(const DeviceFile& file, size_t seed) {
  return qHashMulti(seed, file.path().toCaseFolded(), file.location());
}

bool DeviceFileSet::insert(const DeviceFile& file) {
  if (mFiles.contains(file)) return false;
  mFiles.append(file);
  return true;
}

void DeviceFileSet::transform(const std::function<DeviceFile(const DeviceFile&)>& change) {
  DeviceFileSet changed;
  for (const DeviceFile& file : std::as_const(mFiles)) changed.insert(change(file));
  *this = changed;
}

DeviceAgentPtr deviceAgentFor(const DeviceAgentSource& io, const XMLDevice& device) {
  const MountPointPtr mountPoint = device.mountPoint();
  DeviceAgentPtr agent = io ? io(mountPoint) : nullptr;
  return agent ? agent : DeviceIO::sharedInstance().agentFor(mountPoint);
}
