#pragma once
// The copy of a downloaded software file that a device takes: the data of the file's kept region
// (and whatever follows it), without the software header, written in the kernel (no file is read
// into memory) under a temporary name beside the destination and renamed when complete.

#include <QString>

namespace firmware_preparation {

struct StrippedCopy {
  enum class Failure { None, Copy, Header };
  Failure failure = Failure::None;
  // The kept region's number; 0 for a file without a header (copied whole).
  qint64 region = 0;
  QString detail;  // what went wrong, for logs
};

StrippedCopy copyStripped(const QString& source, const QString& destination, bool isAntDevice);

}  // namespace firmware_preparation
