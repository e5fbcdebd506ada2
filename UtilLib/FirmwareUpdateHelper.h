#pragma once
// Device software arrives as a region file: a header, a data-version record and region
// records. Devices take only the data of one region; stripHeaderFromFile rewrites a downloaded
// file in place so that it holds that region's data (and whatever follows it in the file).
//
// Layout (little-endian): "KpGr" magic (0x4B 0x70 0x47 0x72), uint16 format version 100,
// uint32 size N, type byte 'D', N bytes of data version (first byte 100 when N > 0), then
// records of uint32 payload size S, a type byte and S payload bytes. A region record ('R')
// holds uint16 region number, 4 skipped bytes, uint32 region size R and R bytes of data.

#include <QString>
#include <QtGlobal>
#include <optional>

class FirmwareUpdateHelper {
 public:
  static constexpr quint32 kFileIdentifier = 0x7247704B;  // the bytes 4B 70 47 72
  static constexpr quint16 kLowLevelVersion = 100;
  static constexpr char kDataVersionRecordType = 'D';
  static constexpr quint8 kDataVersion = 100;
  static constexpr char kRegionRecordType = 'R';
  // The region that devices not reached over ANT never take.
  static constexpr quint16 kAntOnlyRegion = 12;

  // The number of the kept region; 0 when the file has no header (left untouched); -1 on
  // failure (the file is unchanged unless the final move failed).
  static qint64 stripHeaderFromFile(const QString& path, bool isAntDevice = false);

  // Where the data the device takes begins: the kept region's number and the offset of its first
  // byte (everything from there to the end of the file is kept); region 0 at offset 0 for a file
  // without a header. Nothing when the file cannot be read or a header record is invalid.
  struct RegionStart {
    qint64 region = 0;
    qint64 offset = 0;
    bool hasHeader = false;
  };
  static std::optional<RegionStart> findRegion(const QString& path, bool isAntDevice = false);
};
