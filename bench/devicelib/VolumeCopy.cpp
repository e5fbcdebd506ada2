// volume_copy SOURCE VOLUME: copies the file SOURCE into the folder VOLUME (taken as the root of
// a mass-storage volume) through the device I/O facade, as the service copies a file onto a
// volume, in a process of its own: devicelib_bench times it as a whole process against cp(1).
// Exit status 0 once the copy is in place, 1 (said) when it failed, 2 for a wrong command line.

#include "DeviceLib/DeviceIO/DeviceIO.h"
#include "platform/Log.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: volume_copy SOURCE VOLUME\n", stderr);
    return 2;
  }
  QCoreApplication app(argc, argv);
  dlog::setMask(dlog::Error);
  const QString source = QFile::decodeName(argv[1]);
  Error error;
  const bool ok = DeviceIO::sharedInstance()
                      .agentFor(MassStorageMountPoint::create(QUrl::fromLocalFile(QFile::decodeName(argv[2]))))
                      ->transferFile(TransferObject::transferObjectWithSource(source, QFileInfo(source).fileName(),
                                                                              kStorageLocationInternal),
                                     nullptr, &error);
  if (!ok) std::fprintf(stderr, "volume_copy: %s\n", error.message().toLocal8Bit().constData());
  return ok ? 0 : 1;
}
