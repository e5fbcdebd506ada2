#pragma once
// The transfer rates a device is taken to have before one was measured on it, in KB per second:
// by the way it is reached for its internal storage, and one rate for its media storage. The
// device record falls back on them, and the operations' time estimates start from them
// (ProgressMetrics).

#include <QtGlobal>

namespace transfer_rates {

// The least rate kept for internal storage, and the rate of a device reached otherwise than by
// the packet protocol or ANT.
inline constexpr double kMinimumInstallRateKB = 1500.0;
// The rate of media storage until one was measured, and the least one kept.
inline constexpr double kDefaultMediaTransferRateKB = 5000.0;

// The internal-storage rate of a device of the mount type (MountType; -1 for none).
double defaultForMountType(qint32 mountType);

}  // namespace transfer_rates
