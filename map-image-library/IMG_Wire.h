#pragma once
// The one place where bytes of a map image are read and written. Records are declared once as
// lists of fields (offset and width), checked at compile time to cover their record exactly;
// every integer is little-endian and goes through IMG_ByteReader / IMG_ByteWriter, which refuse
// a field that does not lie inside their bytes with an IMG_Exception naming what was expected
// and what was found.

#include "map-image-library/IMG_Exception.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct IMG_Field {
  std::size_t offset;
  std::size_t width;
};

// A little-endian unsigned integer field of T's width.
template <typename T>
struct IMG_Scalar {
  std::size_t offset;
  static constexpr std::size_t width = sizeof(T);
  constexpr IMG_Field field() const { return {offset, width}; }
};

// A run of bytes (text, reserved space).
struct IMG_Bytes {
  std::size_t offset;
  std::size_t width;
  constexpr IMG_Field field() const { return {offset, width}; }
};

// Whether the fields, in order, follow one another without gap or overlap and end at `total`.
template <std::size_t N>
constexpr bool IMG_fieldsTile(const std::array<IMG_Field, N>& fields, std::size_t total) {
  std::size_t at = 0;
  for (const IMG_Field& f : fields) {
    if (f.offset != at || f.width == 0) return false;
    at += f.width;
  }
  return at == total;
}

class IMG_ByteReader {
 public:
  // `what` names the record in the detail of a short read; `shortCode` is the code raised.
  IMG_ByteReader(std::span<const std::uint8_t> bytes, IMG_ERROR shortCode, const char* what)
      : m_bytes(bytes), m_shortCode(shortCode), m_what(what) {}

  template <typename T>
  T get(IMG_Scalar<T> field) const {
    static_assert(sizeof(T) <= 8);
    const auto piece = bytes(field.field());
    std::uint64_t value = 0;
    for (std::size_t i = sizeof(T); i-- > 0;) value = (value << 8) | piece[i];
    return static_cast<T>(value);
  }
  std::uint16_t u16At(std::size_t offset) const { return get(IMG_Scalar<std::uint16_t>{offset}); }
  std::span<const std::uint8_t> bytes(IMG_Field field) const {
    need(field);
    return m_bytes.subspan(field.offset, field.width);
  }
  std::span<const std::uint8_t> bytes(IMG_Bytes field) const { return bytes(field.field()); }
  std::string text(IMG_Bytes field) const {
    const auto piece = bytes(field);
    return std::string(piece.begin(), piece.end());
  }

 private:
  void need(IMG_Field field) const {
    if (field.offset > m_bytes.size() || field.width > m_bytes.size() - field.offset)
      IMG_raise(m_shortCode, std::string(m_what) + ": expected " + std::to_string(field.width) + " bytes at offset " +
                                 std::to_string(field.offset) + ", found " +
                                 std::to_string(field.offset < m_bytes.size() ? m_bytes.size() - field.offset : 0));
  }

  std::span<const std::uint8_t> m_bytes;
  IMG_ERROR m_shortCode;
  const char* m_what;
};

class IMG_ByteWriter {
 public:
  IMG_ByteWriter(std::span<std::uint8_t> bytes, const char* what) : m_bytes(bytes), m_what(what) {}

  template <typename T>
  void put(IMG_Scalar<T> field, std::uint64_t value) const {
    static_assert(sizeof(T) <= 8);
    const auto piece = bytes(field.field());
    for (std::size_t i = 0; i < sizeof(T); ++i, value >>= 8) piece[i] = static_cast<std::uint8_t>(value & 0xFF);
  }
  void putU16At(std::size_t offset, std::uint16_t value) const { put(IMG_Scalar<std::uint16_t>{offset}, value); }
  void fill(IMG_Bytes field, std::uint8_t value) const {
    for (std::uint8_t& b : bytes(field.field())) b = value;
  }
  // Copies at most the field's width from `text`; the rest of the field keeps its bytes.
  void putText(IMG_Bytes field, std::string_view text) const {
    const auto piece = bytes(field.field());
    for (std::size_t i = 0; i < piece.size() && i < text.size(); ++i) piece[i] = static_cast<std::uint8_t>(text[i]);
  }
  std::span<std::uint8_t> bytes(IMG_Field field) const {
    if (field.offset > m_bytes.size() || field.width > m_bytes.size() - field.offset)
      IMG_raise(IMG_ERR_ASSERTION, std::string(m_what) + ": field at offset " + std::to_string(field.offset) + " of " +
                                       std::to_string(field.width) + " bytes lies outside its " +
                                       std::to_string(m_bytes.size()) + " bytes");
    return m_bytes.subspan(field.offset, field.width);
  }

 private:
  std::span<std::uint8_t> m_bytes;
  const char* m_what;
};

// The boot record in sector 0 of every image.
namespace IMG_BootLayout {
using U8 = IMG_Scalar<std::uint8_t>;
using U16 = IMG_Scalar<std::uint16_t>;
using U32 = IMG_Scalar<std::uint32_t>;

inline constexpr std::size_t kSize = 512;
inline constexpr IMG_Bytes kReserved0{0x000, 8};
inline constexpr U8 kVersionWhole{0x008};
inline constexpr U8 kVersionHundredths{0x009};
inline constexpr U8 kCreationMonthShort{0x00A};
inline constexpr U8 kCreationYearSince1900{0x00B};
inline constexpr IMG_Bytes kReserved1{0x00C, 2};
inline constexpr U8 kFlags{0x00E};
inline constexpr U8 kChecksumByte{0x00F};
inline constexpr IMG_Bytes kSignature{0x010, 7};
inline constexpr U8 kConstantTwo{0x017};
inline constexpr U16 kSectorsPerTrack{0x018};
inline constexpr U16 kHeads{0x01A};
inline constexpr U16 kCylinders{0x01C};
inline constexpr IMG_Bytes kReserved2{0x01E, 2};
inline constexpr U16 kPublicationDate{0x020};
inline constexpr U16 kExpirationDate{0x022};
inline constexpr U32 kImageChecksum{0x024};
inline constexpr IMG_Bytes kReserved3{0x028, 8};
inline constexpr IMG_Bytes kPartNumber{0x030, 9};
inline constexpr U16 kCreationYear{0x039};
inline constexpr U8 kCreationMonth{0x03B};
inline constexpr U8 kCreationDay{0x03C};
inline constexpr U8 kCreationHour{0x03D};
inline constexpr U8 kCreationMinute{0x03E};
inline constexpr U8 kCreationSecond{0x03F};
inline constexpr U8 kBootSectorCount{0x040};
inline constexpr IMG_Bytes kMakerName{0x041, 6};
inline constexpr IMG_Bytes kReserved4{0x047, 2};
inline constexpr IMG_Bytes kVolumeLabelFirst{0x049, 20};
inline constexpr U16 kHeadsAgain{0x05D};
inline constexpr U16 kSectorsPerTrackAgain{0x05F};
inline constexpr U8 kSectorSizePower{0x061};
inline constexpr U8 kBlockSizePower{0x062};
inline constexpr U16 kBlockCount{0x063};
inline constexpr IMG_Bytes kVolumeLabelRest{0x065, 30};
inline constexpr U16 kLibraryMarker{0x083};
inline constexpr U8 kLibraryMajor{0x085};
inline constexpr U8 kLibraryMinor{0x086};
inline constexpr U32 kMpsDirIndex{0x087};
inline constexpr IMG_Bytes kReserved5{0x08B, 307};
// The partition entry, in the form of a PC partition-table entry for the whole image.
inline constexpr U8 kPartitionStatus{0x1BE};
inline constexpr U8 kPartitionFirstHead{0x1BF};
inline constexpr U8 kPartitionFirstSector{0x1C0};
inline constexpr U8 kPartitionFirstCylinder{0x1C1};
inline constexpr U8 kPartitionType{0x1C2};
inline constexpr U8 kPartitionLastHead{0x1C3};
inline constexpr U8 kPartitionLastSector{0x1C4};
inline constexpr U8 kPartitionLastCylinder{0x1C5};
inline constexpr U32 kPartitionFirstSectorNumber{0x1C6};
inline constexpr U32 kPartitionSectorCount{0x1CA};
inline constexpr IMG_Bytes kReserved6{0x1CE, 48};
inline constexpr U8 kBootSignatureLow{0x1FE};
inline constexpr U8 kBootSignatureHigh{0x1FF};

inline constexpr std::array kFields = {
    kReserved0.field(),
    kVersionWhole.field(),
    kVersionHundredths.field(),
    kCreationMonthShort.field(),
    kCreationYearSince1900.field(),
    kReserved1.field(),
    kFlags.field(),
    kChecksumByte.field(),
    kSignature.field(),
    kConstantTwo.field(),
    kSectorsPerTrack.field(),
    kHeads.field(),
    kCylinders.field(),
    kReserved2.field(),
    kPublicationDate.field(),
    kExpirationDate.field(),
    kImageChecksum.field(),
    kReserved3.field(),
    kPartNumber.field(),
    kCreationYear.field(),
    kCreationMonth.field(),
    kCreationDay.field(),
    kCreationHour.field(),
    kCreationMinute.field(),
    kCreationSecond.field(),
    kBootSectorCount.field(),
    kMakerName.field(),
    kReserved4.field(),
    kVolumeLabelFirst.field(),
    kHeadsAgain.field(),
    kSectorsPerTrackAgain.field(),
    kSectorSizePower.field(),
    kBlockSizePower.field(),
    kBlockCount.field(),
    kVolumeLabelRest.field(),
    kLibraryMarker.field(),
    kLibraryMajor.field(),
    kLibraryMinor.field(),
    kMpsDirIndex.field(),
    kReserved5.field(),
    kPartitionStatus.field(),
    kPartitionFirstHead.field(),
    kPartitionFirstSector.field(),
    kPartitionFirstCylinder.field(),
    kPartitionType.field(),
    kPartitionLastHead.field(),
    kPartitionLastSector.field(),
    kPartitionLastCylinder.field(),
    kPartitionFirstSectorNumber.field(),
    kPartitionSectorCount.field(),
    kReserved6.field(),
    kBootSignatureLow.field(),
    kBootSignatureHigh.field(),
};
static_assert(IMG_fieldsTile(kFields, kSize), "the boot record fields must cover its 512 bytes exactly");
// The bytes the checksums leave out: the checksum byte and the four-byte image checksum.
static_assert(kChecksumByte.offset == 15 && kImageChecksum.offset == 36);
}  // namespace IMG_BootLayout

// One 512-byte directory record.
namespace IMG_DirLayout {
inline constexpr std::size_t kSize = 512;
inline constexpr std::size_t kBlockSlots = 240;
inline constexpr std::uint16_t kNoBlock = 0xFFFF;
inline constexpr IMG_Scalar<std::uint8_t> kInUse{0x000};
inline constexpr IMG_Bytes kName{0x001, 8};
inline constexpr IMG_Bytes kExtension{0x009, 3};
inline constexpr IMG_Scalar<std::uint32_t> kSize32{0x00C};
inline constexpr IMG_Scalar<std::uint8_t> kFlags{0x010};
inline constexpr IMG_Scalar<std::uint8_t> kSequence{0x011};
inline constexpr IMG_Bytes kReserved{0x012, 14};
inline constexpr IMG_Bytes kBlockList{0x020, kBlockSlots * 2};

inline constexpr std::uint8_t kFlagDirectory = 0x01;
inline constexpr std::uint8_t kFlagReadOnly = 0x02;
inline constexpr std::uint8_t kFlagEmpty = 0x04;

inline constexpr std::array kFields = {
    kInUse.field(), kName.field(),     kExtension.field(), kSize32.field(),
    kFlags.field(), kSequence.field(), kReserved.field(),  kBlockList.field(),
};
static_assert(IMG_fieldsTile(kFields, kSize), "the directory record fields must cover its 512 bytes exactly");

constexpr IMG_Scalar<std::uint16_t> blockSlot(std::size_t index) {
  return IMG_Scalar<std::uint16_t>{kBlockList.offset + 2 * index};
}
}  // namespace IMG_DirLayout
