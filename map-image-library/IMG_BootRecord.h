#pragma once
// The 512-byte boot record in sector 0 of a map image: one of fifteen size templates with its
// geometry and block parameters, the descriptive fields (part number, volume label, dates,
// version numbers, flags) and the checksum fields.

#include "map-image-library/IMG_Wire.h"

#include <array>
#include <cstdint>
#include <string>

class IMG_FileBuffer;

struct IMG_SizeTemplate {
  std::uint32_t sectors;
  std::uint16_t sectorsPerTrack;
  std::uint16_t heads;
  std::uint16_t cylinders;
  std::uint8_t blockSizePower;
  std::uint16_t blockCount;
};

inline constexpr int IMG_kSizeTemplateCount = 15;
inline constexpr int IMG_kDefaultSizeTemplate = 4;
// A size index that stands for the template in force.
inline constexpr int IMG_kCurrentSizeTemplate = 15;
inline constexpr std::uint8_t IMG_kSectorSizePower = 9;

inline constexpr std::array<IMG_SizeTemplate, IMG_kSizeTemplateCount> IMG_kSizeTemplates = {{
    {2048, 4, 16, 32, 2, 512},
    {3072, 8, 16, 24, 2, 768},
    {4096, 8, 16, 32, 2, 1024},
    {6144, 16, 16, 24, 2, 1536},
    {8192, 16, 16, 32, 2, 2048},
    {16384, 16, 16, 64, 3, 2048},
    {32768, 16, 16, 128, 4, 2048},
    {65536, 16, 16, 256, 5, 2048},
    {131072, 16, 16, 512, 6, 2048},
    {262144, 16, 16, 1024, 7, 2048},
    {524288, 32, 16, 1024, 8, 2048},
    {1048576, 32, 32, 1024, 9, 2048},
    {2097152, 32, 64, 1024, 10, 2048},
    {4194304, 32, 128, 1024, 11, 2048},
    {8388608, 32, 256, 1024, 12, 2048},
}};

constexpr bool IMG_templatesConsistent() {
  for (const IMG_SizeTemplate& t : IMG_kSizeTemplates) {
    if (std::uint32_t(t.sectorsPerTrack) * t.heads * t.cylinders != t.sectors) return false;
    if ((std::uint32_t(t.blockCount) << t.blockSizePower) != t.sectors) return false;
  }
  return true;
}
static_assert(IMG_templatesConsistent(), "geometry and block count must both give the sector count");

class IMG_BootRecord {
 public:
  explicit IMG_BootRecord(int sizeIndex = IMG_kDefaultSizeTemplate);
  virtual ~IMG_BootRecord() = default;

  // The whole record becomes template `sizeIndex`; code 37 outside 0 to 14.
  void init(int sizeIndex);
  void clear();
  // The record as loaded from an image: code 4 for a buffer shorter than the record or a sector
  // size other than 512 bytes, code 2 for a block size power above 15, code 37 when no template
  // holds the block count or the image would reach 4 GiB.
  void init(const IMG_FileBuffer& buffer);
  void copyToBuffer(IMG_FileBuffer& buffer) const;
  const std::array<std::uint8_t, IMG_BootLayout::kSize>& bytes() const { return m_record; }

  int getImageSize() const { return m_sizeIndex; }
  void setImageSize(int sizeIndex);
  std::uint32_t getNumSectors() const { return IMG_kSizeTemplates[std::size_t(m_sizeIndex)].sectors; }
  std::uint8_t getNumBootRecords() const { return get(IMG_BootLayout::kBootSectorCount); }
  std::uint8_t getSecSizePower() const { return get(IMG_BootLayout::kSectorSizePower); }
  std::uint8_t getBlockSizePower() const { return get(IMG_BootLayout::kBlockSizePower); }
  void setBlockSizePower(std::uint8_t power) { put(IMG_BootLayout::kBlockSizePower, power); }
  std::uint32_t getBlockSize() const;
  std::uint16_t getNumVolumeBlocks() const { return get(IMG_BootLayout::kBlockCount); }
  void setNumVolumeBlocks(std::uint16_t count) { put(IMG_BootLayout::kBlockCount, count); }

  const std::string& getPartNumber() const { return m_partNumber; }
  // Upper-cases and stores the first 12 characters; a null text clears the field. Code 1 for a
  // character outside space to underscore, which six bits cannot hold.
  void setPartNumber(const char* partNumber);
  const std::string& getVolumeLabel() const { return m_volumeLabel; }
  void setVolumeLabel(const char* label);

  void setCreationDate(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                       std::uint16_t minute, std::uint16_t second);
  void setCurrentDate();
  std::uint32_t getImageID() const;
  void getPublicationDate(std::uint16_t& month, std::uint16_t& day, std::uint16_t& year) const;
  // Code 1 for a date the packed form cannot hold (year outside 2000 to 2127, month above 12,
  // day above 31); month, day and year all 0 store no date.
  void setPublicationDate(std::uint16_t month, std::uint16_t day, std::uint16_t year);
  void getExpirationDate(std::uint16_t& month, std::uint16_t& day, std::uint16_t& year) const;
  void setExpirationDate(std::uint16_t month, std::uint16_t day, std::uint16_t year);

  float getVersionNumber() const;
  // Code 1 for a version outside 0 to 255.99, which the two version bytes cannot hold.
  void setVersionNumber(float version);
  double getLibraryVersion() const;
  void setLibraryVersion();

  bool isDemo() const;
  void setDemo(bool demo);
  bool isUserCreated() const { return get(IMG_BootLayout::kFlags) & 0x01; }
  void setUserCreated(bool userCreated);
  std::uint32_t getMpsDirIndex() const { return get(IMG_BootLayout::kMpsDirIndex); }
  void setMPSDirIdx(std::uint32_t index);

  // The sum of the record's bytes except the checksum byte and the image checksum.
  std::uint32_t calculateCheckSum() const;
  void setCheckSum(std::uint32_t value);
  std::uint32_t getCheckSum32() const { return get(IMG_BootLayout::kImageChecksum); }
  bool getRequireNewChecksum() const;

 private:
  template <typename T>
  T get(IMG_Scalar<T> field) const {
    return IMG_ByteReader(m_record, IMG_ERR_INVALID_HEADER, "boot record").get(field);
  }
  template <typename T>
  void put(IMG_Scalar<T> field, std::uint64_t value) {
    IMG_ByteWriter(m_record, "boot record").put(field, value);
  }
  IMG_ByteWriter writer() { return IMG_ByteWriter(m_record, "boot record"); }
  void applyTemplate(int sizeIndex);
  void readTexts();
  void setPackedDate(IMG_Scalar<std::uint16_t> field, std::uint16_t month, std::uint16_t day, std::uint16_t year);
  void getPackedDate(IMG_Scalar<std::uint16_t> field, std::uint16_t& month, std::uint16_t& day,
                     std::uint16_t& year) const;

  std::string m_partNumber;
  std::string m_volumeLabel;
  std::array<std::uint8_t, IMG_BootLayout::kSize> m_record{};
  int m_sizeIndex = IMG_kDefaultSizeTemplate;
};
