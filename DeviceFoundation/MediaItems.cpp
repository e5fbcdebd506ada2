#include "DeviceFoundation/MediaItems.h"

#include <limits>

bool ExternalStorageLocation::isPowerOfTwo(quint64 size) {
  int bits = 0;
  for (; size != 0 && bits < 2; size >>= 1) bits += int(size & 1);
  return bits == 1;
}

quint64 ExternalStorageLocation::getCalculatedSize(qint64 size, float buffer) {
  if (size == 0) return 0;
  if (isPowerOfTwo(quint64(size))) return quint64(size);
  const double scaled = double(buffer) * (double(size) / 1000.0 / 1000.0 / 1000.0 * 1024.0 * 1024.0 * 1024.0);
  if (!(scaled > 0.0)) return 0;
  if (scaled >= 18446744073709551615.0) return std::numeric_limits<quint64>::max();
  return quint64(scaled);
}
