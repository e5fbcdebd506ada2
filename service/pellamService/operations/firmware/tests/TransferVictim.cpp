// Copies a file to a device folder through the device I/O facade, as the software operation does,
// and dies by SIGKILL the moment the copy has written the given number of bytes: the process's
// file-size limit stops the write there and the signal it raises kills the process.
//
//   firmware-transfer-victim <volume> <source> <path on the device> <bytes> [<source offset>]

#include "DeviceLib/DeviceIO/DeviceIO.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace {
void killSelf(int) { ::kill(::getpid(), SIGKILL); }
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 5 && args.size() != 6) {
    std::fprintf(stderr,
                 "usage: firmware-transfer-victim <volume> <source> <path on the device> <bytes> [<source offset>]\n");
    return 2;
  }
  const MountPointPtr mp = MassStorageMountPoint::create(volumeUrlForPath(args.at(1)));
  std::signal(SIGXFSZ, killSelf);
  struct rlimit limit {};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = rlim_t(args.at(4).toULongLong());
  ::setrlimit(RLIMIT_FSIZE, &limit);
  TransferObject object = TransferObject::transferObjectWithSource(args.at(2), args.at(3), kStorageLocationInternal);
  if (args.size() == 6) object.setSourceOffset(args.at(5).toULongLong());
  Error error;
  const bool ok = DeviceIO::sharedInstance().agentFor(mp)->transferFile(object, nullptr, &error);
  std::fprintf(stderr, "transfer ended (%s) without being killed\n", ok ? "ok" : "failed");
  return 1;
}
