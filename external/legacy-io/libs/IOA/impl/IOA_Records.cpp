#include "IOA/IOA_Records.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "IOA/IOA_Protocols.h"

#include <cmath>
#include <cstdio>

namespace ioa {

// ---- Identity.

void ProductData_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  stream >> mProductId >> mSoftwareVersion;
  Check(stream, frame, __FILE__, __LINE__);
  stream.encodingg(win::Utf8Encoding());
  // Texts until one cannot be read; a last one without its zero byte is dropped.
  for (;;) {
    std::wstring text;
    stream >> text;
    if (!stream.good()) break;
    mDescriptions.push_back(std::move(text));
  }
}

iol::Frame_t ProductData_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  stream.encodingp(win::Utf8Encoding());
  stream << mProductId << mSoftwareVersion;
  for (const std::wstring& text : mDescriptions) stream << text;
  return Close(stream);
}

std::wstring ProductData_t::DisplayName() const {
  if (mDescriptions.empty()) return {};
  const std::wstring& first = mDescriptions.front();
  size_t at = first.find(L" Software");
  if (at == std::wstring::npos) at = first.find(L" software");
  return at == std::wstring::npos ? first : first.substr(0, at);
}

void ProductDataExt_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  stream.encodingg(win::Utf8Encoding());
  for (;;) {
    std::wstring text;
    stream >> text;
    if (!stream.good()) break;
    mStrings.push_back(std::move(text));
  }
}

iol::Frame_t ProductDataExt_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  stream.encodingp(win::Utf8Encoding());
  for (const std::wstring& text : mStrings) stream << text;
  return Close(stream);
}

std::wstring DodozePartNumberString(const uint16_t& productId) {
  wchar_t digits[16];
  std::swprintf(digits, std::size(digits), L"%04u", unsigned(productId));
  return L"006-B" + std::wstring(digits) + L"-00";
}

namespace {

constexpr size_t kPartNumberField = 13;
constexpr size_t kPartNumberLength = 12;

// A part-number field: the bytes up to the first zero, at most 12 of the 13.
std::wstring partNumber(const uint8_t (&field)[kPartNumberField]) {
  size_t length = 0;
  while (length < kPartNumberLength && field[length] != 0) ++length;
  return glo::wstring(std::string(reinterpret_cast<const char*>(field), length), win::Utf8Encoding());
}

void writePartNumber(bin::ostream& stream, const std::wstring& text) {
  std::string bytes = glo::string(text, win::Utf8Encoding());
  bytes.resize(kPartNumberField, '\0');
  bytes[kPartNumberLength] = '\0';
  stream.write(bytes.data(), kPartNumberField);
}

}  // namespace

void ProductInventory_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  stream.encodingg(win::Utf8Encoding());
  while (stream.good() && stream.RemainingSize() > 0) {
    uint8_t regionId = 0, ignored = 0;
    uint16_t version = 0;
    uint32_t flags = 0;
    uint8_t expected[kPartNumberField] = {}, current[kPartNumberField] = {};
    std::wstring description;
    stream >> regionId >> ignored >> version >> flags;
    stream.BinInput(expected, kPartNumberField);
    stream.BinInput(current, kPartNumberField);
    stream >> description;
    if (!stream.good()) break;  // an incomplete last record is dropped
    std::vector<RegionInfo_t::InventoryType_t> states;
    for (uint32_t bit = 0; bit <= 4; ++bit)
      if (flags & (1u << bit)) states.push_back(RegionInfo_t::InventoryType_t(bit));
    mRegions.emplace_back(regionId, version, std::move(states), partNumber(current), partNumber(expected),
                          std::move(description));
  }
}

iol::Frame_t ProductInventory_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  stream.encodingp(win::Utf8Encoding());
  for (const RegionInfo_t& region : mRegions) {
    uint32_t flags = 0;
    for (RegionInfo_t::InventoryType_t state : region.States()) flags |= 1u << uint32_t(state);
    stream << region.RegionId() << uint8_t(0) << region.Version() << flags;
    writePartNumber(stream, region.ExpectedPartNumber());
    writePartNumber(stream, region.CurrentPartNumber());
    stream << region.Description();
  }
  return Close(stream);
}

UnitAVDInfo_t::UnitAVDInfo_t(uint16_t first, uint32_t second, uint32_t third, uint32_t fourth,
                             std::vector<uint8_t> partNumber, TransferProtocol_t protocol, bool flag)
    : Packet_t(eUnitId),
      mFirst(first),
      mSecond(second),
      mThird(third),
      mFourth(fourth),
      mPartNumber(std::move(partNumber)),
      mProtocol(protocol),
      mFlag(flag) {
  glo::Assert(mFirst < 256, __FILE__, __LINE__);
  glo::Assert(mPartNumber.size() == 7, __FILE__, __LINE__);
}

void UnitAVDInfo_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  stream >> mThird >> mSecond >> mFourth;
  Check(stream, frame, __FILE__, __LINE__);
  uint8_t part[7] = {};
  stream.BinInput(part, sizeof part);
  Check(stream, frame, __FILE__, __LINE__);
  mPartNumber.insert(mPartNumber.end(), part, part + sizeof part);
  uint8_t first = 0;
  stream >> first;
  Check(stream, frame, __FILE__, __LINE__);
  mFirst = first;
  mProtocol = eProtocol0;
  mFlag = false;
}

iol::Frame_t UnitAVDInfo_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  stream << mThird << mSecond << mFourth;
  stream.write(mPartNumber.data(), mPartNumber.size());
  stream << uint8_t(mFirst);
  return Close(stream);
}

const std::map<uint16_t, UnitAVDInfo_t>& LegacyAvdProducts() {
  static const std::map<uint16_t, UnitAVDInfo_t> table = [] {
    struct Row {
      uint16_t product;
      uint32_t second, fourth;
      uint8_t part[7];
      uint32_t protocol;
    };
    static const Row rows[] = {
        {22, 786428, 28, {0x50, 0x10, 0x04, 0x91, 0x8d, 0x05, 0x41}, 1},
        {36, 1048572, 28, {0x64, 0x10, 0x04, 0x91, 0x8d, 0x05, 0x41}, 1},
        {39, 245756, 20, {0x40, 0x11, 0x04, 0x91, 0x8d, 0x05, 0x41}, 1},
        {45, 1048572, 28, {0x64, 0x10, 0x04, 0x91, 0x8d, 0x05, 0x41}, 1},
        {48, 62, 35, {0x50, 0x11, 0x04, 0x91, 0x8d, 0x05, 0x41}, 1},
        {53, 58, 31, {0x44, 0x11, 0x04, 0x91, 0x8d, 0x05, 0x41}, 1},
        {71, 70, 44, {0x64, 0x11, 0x04, 0x91, 0x8d, 0x05, 0x41}, 0},
        {112, 58, 31, {0x44, 0x11, 0x04, 0x91, 0x8d, 0x05, 0x41}, 0},
    };
    std::map<uint16_t, UnitAVDInfo_t> out;
    for (const Row& row : rows)
      out.emplace(row.product, UnitAVDInfo_t(0, row.second, 0, row.fourth, std::vector<uint8_t>(row.part, row.part + 7),
                                             UnitAVDInfo_t::TransferProtocol_t(row.protocol), true));
    return out;
  }();
  return table;
}

// ---- Position.

const std::array<BadUnit_t, 15> gcBadUnits = {{{111, 264},
                                               {126, 262},
                                               {128, 219},
                                               {130, 210},
                                               {141, 207},
                                               {151, 210},
                                               {153, 210},
                                               {154, 220},
                                               {156, 203},
                                               {157, 201},
                                               {165, 201},
                                               {169, 212},
                                               {175, 201},
                                               {179, 224},
                                               {185, 249}}};

void PvtData_t::Accepted(const iol::Frame_t& frame) {
  if (mFix > 6) throw iol::BadFrame_t(__FILE__, __LINE__, frame);
  for (const BadUnit_t& unit : gcBadUnits) {
    if (unit.productId == mProductId && unit.upToVersion >= mSoftwareVersion) {
      mFix = uint16_t(mFix - 1);  // 0 becomes 65535, which is refused below
      break;
    }
  }
  if (mFix >= 6) throw iol::BadFrame_t(__FILE__, __LINE__, frame);
}

void PvtData_t::CheckFix(const char* file, uint16_t line) const {
  // A record without a fix is data the conversions cannot use: refused like any bad record.
  if (mFix < 2) throw iol::BadFrame_t(file, line, ProduceFrame());
}

geo::Position_t PvtData_t::Position() const {
  CheckFix(__FILE__, __LINE__);
  // Coordinates that are no numbers (NaN, infinite) are bad data, as a missing fix is.
  if (!std::isfinite(mLatitude) || !std::isfinite(mLongitude))
    throw iol::BadFrame_t(__FILE__, __LINE__, ProduceFrame());
  geo::Position_t position;
  position.LatRadians(mLatitude);
  position.LonRadians(mLongitude);
  return position;
}

glo::Optional_t<double> PvtData_t::Alt() const {
  CheckFix(__FILE__, __LINE__);
  if (mFix != 3 && mFix != 5) return {};
  const float sum = mAlt + mMslHeight;
  return double(sum);
}

glo::Time_t PvtData_t::Time() const {
  CheckFix(__FILE__, __LINE__);
  const double seconds = double(mWeekNumberDays) * 86400.0 + mTimeOfWeek - double(mLeapSeconds);
  if (!std::isfinite(seconds)) throw iol::BadFrame_t(__FILE__, __LINE__, ProduceFrame());
  const auto whole = uint32_t(uint64_t(std::llround(seconds)));
  glo::Time_t time = glo::GpsEpoch();
  time += glo::TimeSpan_t(double(whole));
  return time;
}

// ---- Almanac.

AlmanacEntry_t::AlmanacEntry_t() : Packet_t(eAlmanacEntry) {}

AlmanacEntry_t::AlmanacEntry_t(const Protocols_t& protocols) : AlmanacEntry_t() { DetermineAvailability(protocols); }

AlmanacEntry_t::AlmanacEntry_t(const iol::Frame_t& frame, const Protocols_t& protocols) : AlmanacEntry_t(protocols) {
  AcceptFrame(frame);
}

AlmanacEntry_t::AlmanacEntry_t(int16_t weekNumber, const std::array<float, 10>& parameters, bool hasSatellite,
                               uint8_t satellite, bool hasTrailing, uint8_t trailing)
    : Packet_t(eAlmanacEntry),
      mHasSatellite(hasSatellite),
      mSatellite(satellite),
      mWeekNumber(weekNumber),
      mParameters(parameters),
      mHasTrailing(hasTrailing),
      mTrailing(trailing) {}

void AlmanacEntry_t::DetermineAvailability(const Protocols_t& protocols) {
  if (protocols.Contains(D(500))) {
    mHasSatellite = false, mHasTrailing = false;
  } else if (protocols.Contains(D(501))) {
    mHasSatellite = false, mHasTrailing = true;
  } else if (protocols.Contains(D(550))) {
    mHasSatellite = true, mHasTrailing = false;
  } else if (protocols.Contains(D(551))) {
    mHasSatellite = true, mHasTrailing = true;
  } else {
    throw ProtocolNotSupportedException_t(__FILE__, __LINE__);
  }
}

void AlmanacEntry_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  if (mHasSatellite) stream >> mSatellite;
  stream >> mWeekNumber;
  for (float& parameter : mParameters) stream >> parameter;
  if (mHasTrailing) stream >> mTrailing;
  Check(stream, frame, __FILE__, __LINE__);
}

iol::Frame_t AlmanacEntry_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  if (mHasSatellite) stream << mSatellite;
  stream << mWeekNumber;
  for (float parameter : mParameters) stream << parameter;
  if (mHasTrailing) stream << mTrailing;
  return Close(stream);
}

AlmanacEntry_t& Almanac_t::operator[](size_t slot) {
  glo::Assert(slot < mEntries.size(), __FILE__, __LINE__);
  return mEntries[slot];
}

const AlmanacEntry_t& Almanac_t::operator[](size_t slot) const {
  glo::Assert(slot < mEntries.size(), __FILE__, __LINE__);
  return mEntries[slot];
}

int Almanac_t::ComparedTo(const Almanac_t& other) const {
  int difference = int(mEntries[0].mWeekNumber) - int(other.mEntries[0].mWeekNumber);
  if (difference >= 513) difference -= 1024;
  if (difference < -512) difference += 1024;
  return difference > 0 ? 1 : difference < 0 ? 0 : 2;
}

// ---- Region upload.

void RgnStatus_t::Accepted(const iol::Frame_t& frame) {
  if (mStatus < 0 || mStatus > 11) throw iol::BadFrame_t(__FILE__, __LINE__, frame);
}

void RgnChecksumRqst_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  uint8_t region = 0, zero = 0;
  uint32_t low = 0, high = 0;
  stream >> region >> zero >> mParameter >> low >> high;
  Check(stream, frame, __FILE__, __LINE__);
  mRegion = region;
  mLength = uint64_t(high) << 32 | low;
}

iol::Frame_t RgnChecksumRqst_t::ProduceFrame() const {
  if (mRegion > 255) throw glo::OutOfRange_t(__FILE__, __LINE__);
  iol::FrameStream_t stream;
  stream << uint8_t(mRegion) << uint8_t(0) << mParameter << uint32_t(mLength) << uint32_t(mLength >> 32);
  return Close(stream);
}

void RgnChecksum_t::AcceptFrame(const iol::Frame_t& frame) {
  iol::FrameStream_t stream = Open(frame);
  uint8_t zero = 0;
  uint32_t high = 0, low = 0;
  stream >> mStatus >> mRegion >> zero >> high >> low >> mOther >> mChecksum;
  Check(stream, frame, __FILE__, __LINE__);
  mLength = uint64_t(high) << 32 | low;
  if (mStatus != 0) throw ChecksumFailed_t(__FILE__, __LINE__);
}

iol::Frame_t RgnChecksum_t::ProduceFrame() const {
  iol::FrameStream_t stream;
  stream << mStatus << mRegion << uint8_t(0) << uint32_t(mLength >> 32) << uint32_t(mLength) << mOther << mChecksum;
  return Close(stream);
}

// ---- Qftp.

void QftpRequest_t::Accepted(const iol::Frame_t& frame) {
  const bool second = mSecond <= 3 || mSecond == 10;
  if (mType > 1 || mFirst > 5 || !second) throw iol::BadFrame_t(__FILE__, __LINE__, frame);
}

void QftpError_t::Accepted(const iol::Frame_t& frame) {
  if (mType > 5) throw iol::BadFrame_t(__FILE__, __LINE__, frame);
}

}  // namespace ioa
