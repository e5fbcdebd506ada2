#include "UtilLib/FirmwareUpdateHelper.h"

#include "UtilLib/SafeMethods.h"
#include "platform/Log.h"
#include "platform/WholeFile.h"

#include <QFile>
#include <QtEndian>

namespace {

constexpr qint64 kCopyChunkSize = 4096;

// Reads exactly sizeof(T) bytes as a little-endian value.
template <typename T>
bool readValue(QFile& file, T& value, qint64* bytesRead = nullptr) {
  char bytes[sizeof(T)];
  const qint64 n = file.read(bytes, qint64(sizeof(T)));
  if (bytesRead) *bytesRead = n < 0 ? 0 : n;
  if (n != qint64(sizeof(T))) return false;
  value = qFromLittleEndian<T>(bytes);
  return true;
}

// Moves forward by `count` bytes; false when that passes the end of the file.
bool skip(QFile& file, quint64 count) {
  const qint64 target = file.pos() + qint64(count);
  if (target > file.size()) return false;
  return file.seek(target);
}

qint64 fail(const char* message) {
  DLOG_WARN("{}", message);
  return -1;
}

std::nullopt_t failed(const char* message) {
  DLOG_WARN("{}", message);
  return std::nullopt;
}

}  // namespace

std::optional<FirmwareUpdateHelper::RegionStart> FirmwareUpdateHelper::findRegion(const QString& path,
                                                                                  bool isAntDevice) {
  QFile file(path);
  // A file that cannot be opened reads as empty.
  const bool opened = file.open(QIODevice::ReadOnly);

  quint32 fileId = 0;
  qint64 bytesRead = 0;
  if (!opened || !readValue(file, fileId, &bytesRead)) {
    DLOG_WARN("Unable to read TDFileID");
    DLOG_WARN("Data length: {}", opened ? bytesRead : 0);
    return std::nullopt;
  }
  if (fileId != kFileIdentifier) {
    DLOG_INFO("No software header found");
    return RegionStart{0, 0, false};
  }
  quint16 version = 0;
  if (!readValue(file, version, &bytesRead)) {
    DLOG_WARN("Unable to read KNLowLevelVersion");
    DLOG_WARN("Data length: {}", bytesRead);
    return std::nullopt;
  }
  if (version != kLowLevelVersion) {
    DLOG_WARN("Invalid firmware file. Invalid low level version.");
    DLOG_WARN("Reported version: {}", int(version));
    return std::nullopt;
  }
  quint32 dataVersionSize = 0;
  if (!readValue(file, dataVersionSize)) return failed("Unable to read record size");
  quint8 recordType = 0;
  if (!readValue(file, recordType)) return failed("Unable to read KNDataVersRecordType");
  if (recordType != quint8(kDataVersionRecordType)) return failed("Invalid firmware file. Invalid data version type.");
  if (dataVersionSize > 0) {
    quint8 dataVersion = 0;
    if (!readValue(file, dataVersion) || !skip(file, dataVersionSize - 1))
      return failed("Unable to read KNDataVersion");
    if (dataVersion != kDataVersion) return failed("Invalid firmware file. Invalid data version.");
  }

  // Find the region to keep.
  quint16 region = 0;
  for (;;) {
    quint32 payloadSize = 0;
    if (!readValue(file, payloadSize)) return std::nullopt;  // end of the records
    if (!readValue(file, recordType)) return failed("Unable to read KNRegionRecordType");
    if (recordType != quint8(kRegionRecordType)) {
      if (!skip(file, payloadSize)) return std::nullopt;
      continue;
    }
    if (!readValue(file, region)) return failed("Unable to read region");
    quint32 skipped = 0;
    quint32 regionSize = 0;
    if (!readValue(file, skipped) || !readValue(file, regionSize)) return failed("Unable to read regionSize");
    if (!isAntDevice && region == kAntOnlyRegion) {
      if (!skip(file, regionSize)) return std::nullopt;
      continue;
    }
    // A region cut short by the end of the file is a damaged download, not a shorter image.
    if (file.size() - file.pos() < qint64(regionSize))
      return failed("Invalid firmware file. Region data is truncated.");
    break;
  }
  return RegionStart{region, file.pos(), true};
}

qint64 FirmwareUpdateHelper::stripHeaderFromFile(const QString& path, bool isAntDevice) {
  DLOG_INFO("Stripping software header from file at: {}", path);
  const std::optional<RegionStart> start = findRegion(path, isAntDevice);
  if (!start) return -1;
  if (!start->hasHeader) return 0;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || !file.seek(start->offset)) return fail("Could not read the firmware file.");
  const quint16 region = quint16(start->region);

  // The file is replaced whole: a failure leaves the firmware file as it was.
  platform::WholeFile output(path);
  Error error;
  if (!output.open(&error, false)) return fail("Could not create processed firmware file.");
  char buffer[kCopyChunkSize];
  for (;;) {
    const qint64 n = file.read(buffer, kCopyChunkSize);
    if (n < 0) return fail("Could not read the firmware file.");
    if (n == 0) break;
    if (!output.write(buffer, n, &error)) return fail("Could not create processed firmware file.");
  }
  file.close();
  if (!output.commit(&error)) return fail("Could not create processed firmware file.");
  return region;
}
