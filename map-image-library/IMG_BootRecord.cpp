#include "map-image-library/IMG_BootRecord.h"

#include "map-image-library/IMG_FileBuffer.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <cmath>
#include <ctime>
#include <locale>

namespace L = IMG_BootLayout;

namespace {

constexpr std::string_view kSignature = "DSKIMG";
constexpr std::string_view kDemoSignature = "DSDIMG";
constexpr std::string_view kMakerName = "DODOZE";
constexpr std::uint16_t kLibraryMarker = 0xDEAD;
constexpr std::uint8_t kLibraryMajor = 3;
constexpr std::uint8_t kLibraryMinor = 10;
constexpr std::size_t kPartNumberLength = 12;
// The last template's full size is 2^32 bytes, which 32-bit byte counts cannot hold.
constexpr std::uint64_t kMaxImageSectors = IMG_kSizeTemplates.back().sectors;

std::string trimmed(std::string text) {
  boost::algorithm::trim(text, std::locale::classic());
  return text;
}

void checkSizeIndex(int sizeIndex) {
  if (sizeIndex < 0 || sizeIndex >= IMG_kSizeTemplateCount)
    IMG_raise(IMG_ERR_INVALID_IMAGE_SIZE, "size template " + std::to_string(sizeIndex) + ", expected 0 to 14");
}

}  // namespace

IMG_BootRecord::IMG_BootRecord(int sizeIndex) { init(sizeIndex); }

void IMG_BootRecord::applyTemplate(int sizeIndex) {
  const IMG_SizeTemplate& t = IMG_kSizeTemplates[std::size_t(sizeIndex)];
  m_record.fill(0);
  const IMG_ByteWriter w = writer();
  w.putText(L::kSignature, kSignature);
  w.put(L::kConstantTwo, 2);
  w.put(L::kSectorsPerTrack, t.sectorsPerTrack);
  w.put(L::kHeads, t.heads);
  w.put(L::kCylinders, t.cylinders);
  w.put(L::kBootSectorCount, 8);
  w.putText(L::kMakerName, kMakerName);
  w.fill(L::kVolumeLabelFirst, ' ');
  w.put(L::kHeadsAgain, t.heads);
  w.put(L::kSectorsPerTrackAgain, t.sectorsPerTrack);
  w.put(L::kSectorSizePower, IMG_kSectorSizePower);
  w.put(L::kBlockSizePower, t.blockSizePower);
  w.put(L::kBlockCount, t.blockCount);
  w.fill(L::kVolumeLabelRest, ' ');
  w.put(L::kLibraryMarker, kLibraryMarker);
  w.put(L::kLibraryMajor, kLibraryMajor);
  w.put(L::kLibraryMinor, kLibraryMinor);
  const std::uint32_t lastCylinder = t.cylinders - 1u;
  w.put(L::kPartitionFirstSector, 1);
  w.put(L::kPartitionLastHead, t.heads - 1u);
  w.put(L::kPartitionLastSector, (t.sectorsPerTrack & 0x3Fu) | (((lastCylinder >> 8) & 0x03u) << 6));
  w.put(L::kPartitionLastCylinder, lastCylinder & 0xFFu);
  w.put(L::kPartitionSectorCount, t.sectors);
  w.put(L::kBootSignatureLow, 0x55);
  w.put(L::kBootSignatureHigh, 0xAA);
}

void IMG_BootRecord::init(int sizeIndex) {
  checkSizeIndex(sizeIndex);
  m_sizeIndex = sizeIndex;
  applyTemplate(sizeIndex);
}

void IMG_BootRecord::clear() {
  m_record.fill(0);
  init(IMG_kDefaultSizeTemplate);
}

void IMG_BootRecord::init(const IMG_FileBuffer& buffer) {
  const IMG_ByteReader reader(buffer.bytes(), IMG_ERR_INVALID_HEADER, "boot record");
  const auto record = reader.bytes(IMG_Field{0, L::kSize});
  std::copy(record.begin(), record.end(), m_record.begin());
  const std::uint8_t sectorPower = get(L::kSectorSizePower);
  if (sectorPower != IMG_kSectorSizePower)
    IMG_raise(IMG_ERR_INVALID_HEADER, "sector size power " + std::to_string(sectorPower) + ", expected 9");
  const std::uint8_t blockPower = getBlockSizePower();
  if (blockPower > 15)
    IMG_raise(IMG_ERR_BLOCK_SIZE_POWER, "block size power " + std::to_string(blockPower) + ", expected 0 to 15");
  const std::uint64_t sectors = std::uint64_t(getNumVolumeBlocks()) << blockPower;
  if (sectors >= kMaxImageSectors)
    IMG_raise(IMG_ERR_INVALID_IMAGE_SIZE,
              std::to_string(sectors) + " sectors, expected fewer than " + std::to_string(kMaxImageSectors));
  int index = 0;
  while (IMG_kSizeTemplates[std::size_t(index)].sectors < sectors) ++index;
  m_sizeIndex = index;
  readTexts();
}

void IMG_BootRecord::copyToBuffer(IMG_FileBuffer& buffer) const {
  const std::size_t n = std::min<std::size_t>(buffer.getSize(), m_record.size());
  std::copy_n(m_record.begin(), n, buffer.getBuffer());
}

void IMG_BootRecord::readTexts() {
  const IMG_ByteReader reader(m_record, IMG_ERR_INVALID_HEADER, "boot record");
  std::string partNumber;
  for (int g = 0; g < 3; ++g) {
    const std::size_t at = L::kPartNumber.offset + 6 - 3 * std::size_t(g);
    const auto piece = reader.bytes(IMG_Field{at, 3});
    const std::uint32_t v = piece[0] | (std::uint32_t(piece[1]) << 8) | (std::uint32_t(piece[2]) << 16);
    for (int shift = 18; shift >= 0; shift -= 6) partNumber.push_back(char(((v >> shift) & 0x3F) + 0x20));
  }
  m_partNumber = trimmed(partNumber);
  std::string label = reader.text(L::kVolumeLabelFirst) + reader.text(L::kVolumeLabelRest);
  if (const auto nul = label.find('\0'); nul != std::string::npos) label.resize(nul);
  m_volumeLabel = trimmed(label);
}

void IMG_BootRecord::setImageSize(int sizeIndex) {
  if (sizeIndex == m_sizeIndex) return;
  checkSizeIndex(sizeIndex);
  const auto old = m_record;
  applyTemplate(sizeIndex);
  m_sizeIndex = sizeIndex;
  const auto keep = [&](IMG_Field field) {
    std::copy_n(old.begin() + std::ptrdiff_t(field.offset), field.width,
                m_record.begin() + std::ptrdiff_t(field.offset));
  };
  keep(L::kVolumeLabelFirst.field());
  keep(L::kVolumeLabelRest.field());
  keep(L::kFlags.field());
  keep(IMG_Field{L::kPublicationDate.offset, 4});
  keep(L::kVersionWhole.field());
  keep(L::kVersionHundredths.field());
  keep(L::kPartNumber.field());
  keep(IMG_Field{L::kSignature.offset, 6});
  keep(L::kCreationMonthShort.field());
  keep(L::kCreationYearSince1900.field());
  keep(IMG_Field{L::kCreationYear.offset, 7});
}

std::uint32_t IMG_BootRecord::getBlockSize() const {
  const unsigned power = unsigned(getSecSizePower()) + getBlockSizePower();
  if (power > 24) IMG_raise(IMG_ERR_BLOCK_SIZE_POWER, "block size 2^" + std::to_string(power));
  return std::uint32_t(1) << power;
}

void IMG_BootRecord::setPartNumber(const char* partNumber) {
  if (partNumber == nullptr) {
    writer().fill(L::kPartNumber, 0);
    readTexts();
    return;
  }
  std::string text = std::string(partNumber).substr(0, kPartNumberLength);
  boost::algorithm::to_upper(text, std::locale::classic());
  text.resize(kPartNumberLength, ' ');
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code > 0x5F)
      IMG_raise(IMG_ERR_ASSERTION, "part number character " + std::to_string(code) + ", expected 0x20 to 0x5F");
  }
  for (int g = 0; g < 3; ++g) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 6) | std::uint32_t(static_cast<unsigned char>(text[4 * g + i]) - 0x20);
    const std::size_t at = L::kPartNumber.offset + 6 - 3 * std::size_t(g);
    const auto piece = writer().bytes(IMG_Field{at, 3});
    piece[0] = std::uint8_t(v & 0xFF);
    piece[1] = std::uint8_t((v >> 8) & 0xFF);
    piece[2] = std::uint8_t((v >> 16) & 0xFF);
  }
  readTexts();
}

void IMG_BootRecord::setVolumeLabel(const char* label) {
  writer().fill(L::kVolumeLabelFirst, ' ');
  writer().fill(L::kVolumeLabelRest, ' ');
  if (label != nullptr) {
    const std::string_view text(label);
    writer().putText(L::kVolumeLabelFirst, text.substr(0, std::min<std::size_t>(20, text.size())));
    if (text.size() > 20) writer().putText(L::kVolumeLabelRest, text.substr(20, 30));
  }
  readTexts();
}

void IMG_BootRecord::setCreationDate(std::uint16_t year, std::uint16_t month, std::uint16_t day, std::uint16_t hour,
                                     std::uint16_t minute, std::uint16_t second) {
  put(L::kCreationMonthShort, month & 0xFFu);
  put(L::kCreationYearSince1900, std::uint16_t(year - 1900) & 0xFFu);
  put(L::kCreationYear, year);
  put(L::kCreationMonth, month & 0xFFu);
  put(L::kCreationDay, day & 0xFFu);
  put(L::kCreationHour, hour & 0xFFu);
  put(L::kCreationMinute, minute & 0xFFu);
  put(L::kCreationSecond, second & 0xFFu);
}

void IMG_BootRecord::setCurrentDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  setCreationDate(std::uint16_t(local.tm_year + 1900), std::uint16_t(local.tm_mon + 1), std::uint16_t(local.tm_mday),
                  std::uint16_t(local.tm_hour), std::uint16_t(local.tm_min), std::uint16_t(local.tm_sec));
}

std::uint32_t IMG_BootRecord::getImageID() const {
  const std::uint32_t year = get(L::kCreationYear);
  if (year == 0) return 0;
  std::uint32_t id = year - 1990;
  id = id * 12 + get(L::kCreationMonth) - 1;
  id = id * 31 + get(L::kCreationDay) - 1;
  id = id * 24 + get(L::kCreationHour);
  id = id * 60 + get(L::kCreationMinute);
  id = id * 60 + get(L::kCreationSecond);
  return id;
}

void IMG_BootRecord::setPackedDate(IMG_Scalar<std::uint16_t> field, std::uint16_t month, std::uint16_t day,
                                   std::uint16_t year) {
  if (month == 0 && day == 0 && year == 0) {
    put(field, 0);
    return;
  }
  if (year < 2000 || year > 2127 || month > 12 || day > 31)
    IMG_raise(IMG_ERR_ASSERTION, "date " + std::to_string(year) + "-" + std::to_string(month) + "-" +
                                     std::to_string(day) + ", expected years 2000 to 2127");
  put(field, (std::uint32_t(month) << 12) | (std::uint32_t(day) << 7) | std::uint32_t(year - 2000));
}

void IMG_BootRecord::getPackedDate(IMG_Scalar<std::uint16_t> field, std::uint16_t& month, std::uint16_t& day,
                                   std::uint16_t& year) const {
  const std::uint16_t v = get(field);
  month = std::uint16_t(v >> 12);
  day = std::uint16_t((v >> 7) & 0x1F);
  year = std::uint16_t((v & 0x7F) + 2000);
}

void IMG_BootRecord::getPublicationDate(std::uint16_t& month, std::uint16_t& day, std::uint16_t& year) const {
  getPackedDate(L::kPublicationDate, month, day, year);
}
void IMG_BootRecord::setPublicationDate(std::uint16_t month, std::uint16_t day, std::uint16_t year) {
  setPackedDate(L::kPublicationDate, month, day, year);
}
void IMG_BootRecord::getExpirationDate(std::uint16_t& month, std::uint16_t& day, std::uint16_t& year) const {
  getPackedDate(L::kExpirationDate, month, day, year);
}
void IMG_BootRecord::setExpirationDate(std::uint16_t month, std::uint16_t day, std::uint16_t year) {
  setPackedDate(L::kExpirationDate, month, day, year);
}

float IMG_BootRecord::getVersionNumber() const {
  return float(get(L::kVersionWhole)) + float(get(L::kVersionHundredths)) / 100.0f;
}

void IMG_BootRecord::setVersionNumber(float version) {
  if (!std::isfinite(version) || version < 0.0f || version >= 256.0f)
    IMG_raise(IMG_ERR_ASSERTION, "version " + std::to_string(version) + ", expected 0 to 255.99");
  const auto whole = static_cast<std::uint32_t>(version);
  const float fraction = (version - float(whole)) * 100.0f + 0.5f;
  put(L::kVersionWhole, whole);
  put(L::kVersionHundredths, static_cast<std::uint32_t>(fraction));
}

double IMG_BootRecord::getLibraryVersion() const {
  if (get(L::kLibraryMarker) != kLibraryMarker) return 0;
  return double(get(L::kLibraryMajor)) + double(get(L::kLibraryMinor)) / 100.0;
}

void IMG_BootRecord::setLibraryVersion() {
  put(L::kLibraryMarker, kLibraryMarker);
  put(L::kLibraryMajor, kLibraryMajor);
  put(L::kLibraryMinor, kLibraryMinor);
}

bool IMG_BootRecord::isDemo() const {
  const auto signature = IMG_ByteReader(m_record, IMG_ERR_INVALID_HEADER, "boot record").text(IMG_Bytes{0x010, 6});
  return signature == kDemoSignature;
}

void IMG_BootRecord::setDemo(bool demo) { writer().putText(IMG_Bytes{0x010, 6}, demo ? kDemoSignature : kSignature); }

void IMG_BootRecord::setUserCreated(bool userCreated) {
  const std::uint8_t flags = get(L::kFlags);
  put(L::kFlags, userCreated ? (flags | 0x01u) : (flags & 0xFEu));
}

void IMG_BootRecord::setMPSDirIdx(std::uint32_t index) {
  put(L::kMpsDirIndex, index);
  setLibraryVersion();
}

std::uint32_t IMG_BootRecord::calculateCheckSum() const {
  std::uint32_t sum = IMG_byteSum(m_record);
  sum -= m_record[L::kChecksumByte.offset];
  for (std::size_t i = 0; i < L::kImageChecksum.width; ++i) sum -= m_record[L::kImageChecksum.offset + i];
  return sum;
}

void IMG_BootRecord::setCheckSum(std::uint32_t value) {
  put(L::kImageChecksum, value);
  std::uint32_t sum = value & 0xFF;
  for (int i = 0; i < 4; ++i) sum += (value >> (8 * i)) & 0xFF;
  put(L::kChecksumByte, (0x100u - (sum & 0xFF)) & 0xFF);
}

bool IMG_BootRecord::getRequireNewChecksum() const {
  if (getCheckSum32() == 0) return true;
  const std::uint8_t major = get(L::kLibraryMajor);
  const std::uint8_t minor = get(L::kLibraryMinor);
  return major == 3 && (minor == 1 || minor == 2);
}
