// Writes the sample device folder: make-sample-device <folder>; with --ant, the folder of the
// simulated ANT stick's watch: make-sample-device --ant <folder>
#include "tools/devices/SampleDevice.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--ant") {
    if (sample_device::writeAntDeviceFolder(QString::fromLocal8Bit(argv[2]))) return 0;
    std::fprintf(stderr, "make-sample-device: could not write %s\n", argv[2]);
    return 1;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-device [--ant] <folder>\n");
    return 2;
  }
  if (!sample_device::writeDeviceFolder(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "make-sample-device: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
