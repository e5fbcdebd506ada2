// e2e-add-device: adds the attached sample device through the running service, as a user who
// added it earlier would have; the demo runs it once the device is plugged in, so the hub shows
// the device and its dashboard at once. Ends 0 when added. With --forget-new-device it removes
// the second sample device instead when the service has it (a user who removed it), so that the
// demo finds it as a new device again.

#include "tests/e2e/Road.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QString error;
  if (app.arguments().contains(QStringLiteral("--forget-new-device"))) {
    if (!e2e::forgetTheNewDevice(std::chrono::seconds(60), error)) {
      std::fprintf(stderr, "e2e-add-device: %s\n", qPrintable(error));
      return 1;
    }
    std::printf("new sample device not among the service's devices\n");
    return 0;
  }
  if (!e2e::addAttachedSampleDevice(std::chrono::seconds(60), error)) {
    std::fprintf(stderr, "e2e-add-device: %s\n", qPrintable(error));
    return 1;
  }
  std::printf("sample device added\n");
  return 0;
}
