#include "MtpWatch.h"

#include "DeviceLib/DeviceIO/DeviceKind.h"
#include "DeviceLib/DeviceIO/MTP/MtpDeviceAgent.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace mtp_watch {

QString sourceFolder(const QString& sourceDir) { return sourceDir + QStringLiteral("/tools/devices/") + kFolderName; }

bool copyFolder(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  bool ok = true;
  while (it.hasNext()) {
    const QString source = it.next();
    const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    ok = QFile::copy(source, target) && ok;
  }
  return ok;
}

MtpWatch::MtpWatch(const QString& sourceDir, const QString& folder,
                   const std::function<void(usbsim::SimMtpDeviceData&)>& adjust)
    : mFolder(folder) {
  QDir(folder).removeRecursively();
  copyFolder(sourceFolder(sourceDir), folder);
  usbsim::SimMtpDeviceData data;
  std::string why;
  usbsim::LoadMtpDevice(folder.toStdString(), data, &why);
  if (adjust) adjust(data);
  mDevice = std::make_shared<usbsim::SimMtpDevice>(data);
  mBackend = std::make_shared<usbsim::SimMtpBackend>(mDevice);
  mManager = std::make_shared<MtpDeviceManager>(mBackend);
  auto sleeps = mSleeps;
  mManager->setSleep([sleeps](int seconds) { sleeps->append(seconds); });
  mManager->setTimeouts({2000, 5000});
  MtpDeviceManager::setSharedManager(mManager);
  registerMtpDevices();
}

MtpWatch::~MtpWatch() {
  DeviceKinds::registerKind(kMountTypeMTP, nullptr);
  MtpDeviceManager::setSharedManager(nullptr);
}

std::shared_ptr<MtpMountPoint> MtpWatch::mountPoint() const { return mManager->mountPointForSerial(kSerial); }

QString MtpWatch::diskPath(const QString& devicePath) const {
  return mFolder + QStringLiteral("/storages/") + devicePath;
}

}  // namespace mtp_watch
