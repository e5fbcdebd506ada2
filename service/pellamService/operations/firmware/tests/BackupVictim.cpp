// Backs device files up to the computer and deletes them from the device, as a required software
// update does, then waits to be killed: the service ended in the middle of the update. The files
// must go back at the device's next connection.
//
//   firmware-backup-victim <volume> <unit id> <path on the device>...

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "service/pellamService/operations/firmware/DeviceFileBackup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: firmware-backup-victim <volume> <unit id> <path on the device>...\n");
    return 2;
  }
  const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(args.at(1)));
  const quint32 unitID = args.at(2).toUInt();
  const DeviceAgentPtr agent = DeviceIO::sharedInstance().agentFor(mp);
  QList<BasicFileInfo> files;
  for (const QString& path : args.mid(3)) files.append(BasicFileInfo(path, agent->fileSizeInternal(path, nullptr), 0));
  DeviceFileBackup backup(DeviceFileBackup::newFolderPath(unitID, QDateTime::currentDateTime()),
                          DeviceIO::agentSource());
  Error error;
  if (!backup.copyFromDevice(mp, files, {}, &error) || !backup.removeFromDevice(mp, {}, &error)) {
    std::fprintf(stderr, "backup failed: %s\n", qPrintable(error.localizedDescription()));
    return 1;
  }
  std::printf("deleted\n");
  std::fflush(stdout);
  for (;;) pause();  // until the kill
}
