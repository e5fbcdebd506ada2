#include "service/pellamService/devices/TransferRates.h"

#include "core/device/Capabilities.h"

namespace transfer_rates {

double defaultForMountType(qint32 mountType) {
  switch (mountType) {
    case kMountTypeDodozeModeUSB: return 13.5;
    case kMountTypeDodozeModeANT:
    case kMountTypeAntFS: return 1.0;
    default: return kMinimumInstallRateKB;
  }
}

}  // namespace transfer_rates
