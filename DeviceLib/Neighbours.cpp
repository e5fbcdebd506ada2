#include "DeviceLib/Neighbours.h"

#include "DeviceLib/DeviceErrors.h"
#include "DeviceLib/DeviceIO/DeviceAgent.h"

#include <mutex>

namespace {
std::mutex gMutex;
std::shared_ptr<MtpDeviceManager> gMtp;
std::shared_ptr<AntManager> gAnt;
}  // namespace

std::shared_ptr<MtpDeviceManager> MtpDeviceManager::sharedManager() {
  std::lock_guard lock(gMutex);
  if (!gMtp) gMtp = std::make_shared<MtpDeviceManager>();
  return gMtp;
}

void MtpDeviceManager::setSharedManager(std::shared_ptr<MtpDeviceManager> manager) {
  std::lock_guard lock(gMutex);
  gMtp = std::move(manager);
}

std::shared_ptr<AntManager> AntManager::sharedInstance() {
  std::lock_guard lock(gMutex);
  if (!gAnt) gAnt = std::make_shared<AntManager>();
  return gAnt;
}

void AntManager::setSharedInstance(std::shared_ptr<AntManager> manager) {
  std::lock_guard lock(gMutex);
  gAnt = std::move(manager);
}

std::optional<DodozeMountedDevice> AntManager::searchForDeviceWithWhitelist(const QList<quint32>&, const QList<quint32>&,
                                                                            qint32, Error* error) {
  if (error) {
    *error = Error::errorWithDomain(QString::fromLatin1(kDeviceErrorDomain), kDeviceErrorNotSupported,
                                    QStringLiteral("ANT devices are not supported"));
  }
  return std::nullopt;
}
