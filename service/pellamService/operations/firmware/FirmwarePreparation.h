#pragma once
// The copy of a downloaded software file that a device takes: the data of the file's kept region
// (and whatever follows it), without the software header, written in the kernel (no file is read
// into memory) under a temporary name beside the destination and renamed when complete; or only
// where that data starts, for a transfer that reads it from the downloaded file itself.

#include <QString>

namespace firmware_preparation {

struct StrippedCopy {
  enum class Failure { None, Copy, Header };
  Failure failure = Failure::None;
  // The kept region's number; 0 for a file without a header (copied whole).
  qint64 region = 0;
  QString detail;  // what went wrong, for logs
  // Where the kept data starts in the source (0 for a file without a header).
  quint64 offset = 0;
};

StrippedCopy copyStripped(const QString& source, const QString& destination, bool isAntDevice);

// The same header check without the copy, for a transfer that reads the source from the kept
// data's offset on: the region and the offset, or Failure::Header.
StrippedCopy locatePayload(const QString& source, bool isAntDevice);

}  // namespace firmware_preparation
