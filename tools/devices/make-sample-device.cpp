// Writes the sample device folder: make-sample-device <folder>
#include "tools/devices/SampleDevice.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-sample-device <folder>\n");
    return 2;
  }
  if (!sample_device::writeDeviceFolder(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "make-sample-device: could not write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
