// A program that watches which libraries a copy onto a volume brings into it, for the device
// library tests: `volume_copy_load_probe SOURCE VOLUME` copies SOURCE into the folder VOLUME
// through the device I/O facade, as the service copies onto a volume, then asks the workspace
// to eject VOLUME, listed in a mount table of the probe's own as a plain folder (no block
// device, so the eject is refused). After each step it prints one line
// per library it watches, "<step> <library> loaded" or "<step> <library> not loaded", then the
// step's result ("copy ok", "eject refused", ...), and exits with 0.

#include "DeviceLib/Detection/Workspace.h"
#include "DeviceLib/DeviceIO/DeviceIO.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

void report(const char* step) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  const QByteArray loaded = maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
  for (const char* library : {"libQt6DBus.so", "libdbus-1.so", "libxml2.so", "libusb-1.0.so", "libsqlite3.so",
                              "libcrypto.so", "libxerces-c", "libudev.so"})
    std::printf("%s %s %s\n", step, library, loaded.contains(QByteArray("/") + library) ? "loaded" : "not loaded");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  QCoreApplication app(argc, argv);
  const QString source = QFile::decodeName(argv[1]);
  const QString volume = QFile::decodeName(argv[2]);
  const QString table = volume + QStringLiteral(".mounts");
  QFile tableFile(table);
  if (!tableFile.open(QIODevice::WriteOnly) || tableFile.write(mountTableLine(volume)) < 0) return 1;
  tableFile.close();
  Workspace::setShared(std::make_shared<Workspace>(Workspace::Options{table, nullptr}));
  report("start");
  Error error;
  const bool copied = DeviceIO::sharedInstance()
                          .agentFor(MassStorageMountPoint::create(QUrl::fromLocalFile(volume)))
                          ->transferFile(TransferObject::transferObjectWithSource(source, QFileInfo(source).fileName(),
                                                                                  kStorageLocationInternal),
                                         nullptr, &error);
  report("copy");
  std::printf("copy %s\n", copied ? "ok" : "failed");
  const bool ejected = Workspace::shared()->unmountAndEjectVolume(volume);
  report("eject");
  std::printf("eject %s\n", ejected ? "done" : "refused");
  return 0;
}
