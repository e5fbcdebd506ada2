// e2e-add-device: adds the attached sample device through the running service, as a user who
// added it earlier would have; the demo runs it once the device is plugged in, so the hub shows
// the device and its dashboard at once. Ends 0 when added.

#include "tests/e2e/Road.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString error;
  if (!e2e::addAttachedSampleDevice(std::chrono::seconds(60), error)) {
    std::fprintf(stderr, "e2e-add-device: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("sample device added\n");
  return 0;
}
