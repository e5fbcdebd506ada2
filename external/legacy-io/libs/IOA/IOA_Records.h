#pragma once
// The records of the application layer of the packet protocol: commands and one-value packets,
// identity (product data, extended product data, inventory), date and time, position, almanac,
// the region upload and the Qftp file transfer. Texts travel as UTF-8 with a zero byte unless a
// record says otherwise; every record reads its frame through the frame stream of IOL.

#include "GEO/GEO_Geometry.h"
#include "GLO/GLO_Base.h"
#include "GLO/GLO_Time.h"
#include "IOL/IOL_Fields.h"

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ioa {

class Protocols_t;

// ---- Errors of the application layer.

class Exception_t : public iol::Exception_t {
 public:
  Exception_t(const char* file, uint16_t line, const std::wstring& message = {})
      : iol::Exception_t(file, line, message) {}
};

class InvalidProtocolInformation_t : public Exception_t {
 public:
  using Exception_t::Exception_t;
};

class ProtocolNotSupportedException_t : public Exception_t {
 public:
  using Exception_t::Exception_t;
};

class ChecksumFailed_t : public Exception_t {
 public:
  using Exception_t::Exception_t;
};

// ---- One-value packets.

template <uint16_t Id, typename T>
class Packet_t : public iol::Declared_t<Packet_t<Id, T>> {
 public:
  static constexpr uint16_t mcId = Id;
  explicit Packet_t(T value = T()) : iol::Declared_t<Packet_t<Id, T>>(Id), mValue(value) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mValue);
  }
  T Value() const { return mValue; }
  void Value(T value) { mValue = value; }

 private:
  T mValue;
};

using CommandPacket_t = Packet_t<10, uint16_t>;
using XferCmpltPacket_t = Packet_t<12, uint16_t>;
using RecordsPacket_t = Packet_t<27, uint16_t>;
using TimeSetPacket_t = Packet_t<47, int16_t>;
using RgnStartPacket_t = Packet_t<75, int16_t>;
using QftpAccept_t = Packet_t<91, uint32_t>;
using RgnSizeRqst_t = Packet_t<980, uint8_t>;

enum PacketId_t : uint16_t {
  eAck = 6,
  eCommand = 10,
  eXferCmplt = 12,
  eDateTime = 14,
  eNak = 21,
  eRecords = 27,
  eDataRqst = 28,
  eAlmanacEntry = 31,
  eRgnData = 36,
  eUnitId = 38,
  eRgnCmplt = 45,
  eTimeSet = 47,
  ePvt = 51,
  eRgnStatus = 74,
  eRgnStart = 75,
  eQftpRequest = 89,
  eQftpData = 90,
  eQftpAccept = 91,
  eQftpError = 92,
  eProductInventory = 247,
  eProductDataExt = 248,
  eProtocolArray = 253,
  eProductRqst = 254,
  eProductData = 255,
  eUnitName = 525,
  eUnitNameRqst = 526,
  eRgnProgress = 937,
  eRgnChecksumRqst = 932,
  eRgnSizeRqst = 980,
  eRgnSize = 981,
  eRgnChecksum = 993,
  eDeviceDisconnectTimeout = 1523,
};

enum Command_t : uint16_t {
  eAbortTransfer = 0,
  eTransferAlmanac = 1,
  eTransferTime = 5,
  eTransferUnitId = 14,
  eQmapRgnInfo = 63,
  eTransferProductInventory = 151,
  eTransferInitFix = 644,
  eKeepAlive = 684,
  eTransferDisconnectTimeout = 685,
};

// The acknowledgement of the ANT link: the id of the packet acknowledged.
class Ack_t : public iol::Declared_t<Ack_t> {
 public:
  explicit Ack_t(uint16_t acknowledged = 0) : Declared_t(eAck), mAcknowledged(acknowledged) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mAcknowledged);
  }
  uint16_t Acknowledged() const { return mAcknowledged; }

 private:
  uint16_t mAcknowledged;
};

// The kinds of asynchronous data a device is asked to send (bit n: kind n, kinds 0 to 12).
class DataRqst_t : public iol::Declared_t<DataRqst_t> {
 public:
  enum Rqst_t : uint16_t { eKindCount = 13 };
  DataRqst_t() : Declared_t(eDataRqst) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mMask);
  }
  void Accepted(const iol::Frame_t&) { mMask &= uint16_t((1u << eKindCount) - 1); }
  void Add(unsigned kind) { mMask |= uint16_t(kind < eKindCount ? 1u << kind : 0); }
  bool Has(unsigned kind) const { return kind < eKindCount && (mMask & (1u << kind)); }

 private:
  uint16_t mMask = 0;
};

class UnitIdPacket_t : public Packet_t<eUnitId, uint32_t> {};
class DeviceDisconnectTimeout_t : public Packet_t<eDeviceDisconnectTimeout, uint32_t> {};

class UnitNamePacket_t : public iol::Declared_t<UnitNamePacket_t> {
 public:
  explicit UnitNamePacket_t(std::wstring name = {}) : Declared_t(eUnitName), mName(std::move(name)) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io.Text(r.mName, win::Utf8Encoding());
  }
  const std::wstring& Name() const { return mName; }

 private:
  std::wstring mName;
};

// A packet whose id is the command and whose payload is the caller's bytes as they are.
class IopCommandPacket_t : public iol::Packet_t {
 public:
  IopCommandPacket_t(uint16_t command, std::vector<uint8_t> bytes)
      : Packet_t(command), mCommand(command), mBytes(std::move(bytes)) {}
  void AcceptFrame(const iol::Frame_t& frame) override { mBytes = frame.Bytes(); }
  iol::Frame_t ProduceFrame() const override { return iol::Frame_t(mCommand, mBytes); }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }

 private:
  uint16_t mCommand;
  std::vector<uint8_t> mBytes;
};

// ---- Identity.

class ProductData_t : public iol::Packet_t {
 public:
  ProductData_t() : Packet_t(eProductData) {}
  ProductData_t(uint16_t productId, int16_t softwareVersion, std::vector<std::wstring> descriptions = {})
      : Packet_t(eProductData),
        mProductId(productId),
        mSoftwareVersion(softwareVersion),
        mDescriptions(std::move(descriptions)) {}
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  uint16_t ProductId() const { return mProductId; }
  int16_t SoftwareVersion() const { return mSoftwareVersion; }
  const std::vector<std::wstring>& Descriptions() const { return mDescriptions; }
  // The first description up to " Software" (or " software"); empty without descriptions.
  std::wstring DisplayName() const;

 private:
  uint16_t mProductId = 0;
  int16_t mSoftwareVersion = 0;
  std::vector<std::wstring> mDescriptions;
};

class ProductDataExt_t : public iol::Packet_t {
 public:
  ProductDataExt_t() : Packet_t(eProductDataExt) {}
  explicit ProductDataExt_t(std::vector<std::wstring> strings)
      : Packet_t(eProductDataExt), mStrings(std::move(strings)) {}
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  const std::vector<std::wstring>& Strings() const { return mStrings; }

 private:
  std::vector<std::wstring> mStrings;
};

// The software part number of a packet-protocol device: "006-B", the product id with at least
// four digits, "-00".
std::wstring DodozePartNumberString(const uint16_t& productId);

class RegionInfo_t {
 public:
  enum InventoryType_t : uint32_t { eErased = 0, eRemovable = 1, eRemoved = 2, eUserUpdateable = 3, eInProgress = 4 };
  RegionInfo_t(uint8_t regionId, uint16_t version, std::vector<InventoryType_t> states, std::wstring currentPartNumber,
               std::wstring expectedPartNumber, std::wstring description)
      : mRegionId(regionId),
        mVersion(version),
        mStates(std::move(states)),
        mCurrentPartNumber(std::move(currentPartNumber)),
        mExpectedPartNumber(std::move(expectedPartNumber)),
        mDescription(std::move(description)) {}
  uint8_t RegionId() const { return mRegionId; }
  uint16_t Version() const { return mVersion; }
  const std::vector<InventoryType_t>& States() const { return mStates; }
  const std::wstring& CurrentPartNumber() const { return mCurrentPartNumber; }
  const std::wstring& ExpectedPartNumber() const { return mExpectedPartNumber; }
  const std::wstring& Description() const { return mDescription; }

 private:
  uint8_t mRegionId;
  uint16_t mVersion;
  std::vector<InventoryType_t> mStates;
  std::wstring mCurrentPartNumber;
  std::wstring mExpectedPartNumber;
  std::wstring mDescription;
};

class ProductInventory_t : public iol::Packet_t {
 public:
  ProductInventory_t() : Packet_t(eProductInventory) {}
  explicit ProductInventory_t(std::vector<RegionInfo_t> regions)
      : Packet_t(eProductInventory), mRegions(std::move(regions)) {}
  // Appends every complete region record; an incomplete last one is dropped.
  void AcceptFrame(const iol::Frame_t& frame) override;
  // The same layout, so that the frame reads back.
  iol::Frame_t ProduceFrame() const override;
  const std::vector<RegionInfo_t>& Regions() const { return mRegions; }

 private:
  std::vector<RegionInfo_t> mRegions;
};

// The aviation-database information of a unit (packet 38): nothing in the system asks for it.
class UnitAVDInfo_t : public iol::Packet_t {
 public:
  enum TransferProtocol_t : uint32_t { eProtocol0 = 0, eProtocol1 = 1 };
  UnitAVDInfo_t() : Packet_t(eUnitId) {}
  UnitAVDInfo_t(uint16_t first, uint32_t second, uint32_t third, uint32_t fourth, std::vector<uint8_t> partNumber,
                TransferProtocol_t protocol, bool flag);
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  uint16_t First() const { return mFirst; }
  uint32_t Second() const { return mSecond; }
  uint32_t Third() const { return mThird; }
  uint32_t Fourth() const { return mFourth; }
  const std::vector<uint8_t>& PartNumber() const { return mPartNumber; }
  TransferProtocol_t Protocol() const { return mProtocol; }
  bool Flag() const { return mFlag; }

 private:
  uint16_t mFirst = 0;
  uint32_t mSecond = 0, mThird = 0, mFourth = 0;
  std::vector<uint8_t> mPartNumber;
  TransferProtocol_t mProtocol = eProtocol0;
  bool mFlag = false;
};

const std::map<uint16_t, UnitAVDInfo_t>& LegacyAvdProducts();

// ---- Date, time, position, almanac.

class TimeData_t : public iol::Declared_t<TimeData_t> {
 public:
  TimeData_t() : Declared_t(eDateTime) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mMonth);
    io(r.mDay);
    io(r.mYear);
    io(r.mHour);
    io(r.mMinute);
    io(r.mSecond);
  }
  uint8_t mMonth = 0;
  uint8_t mDay = 0;
  uint16_t mYear = 0;
  uint16_t mHour = 0;
  uint8_t mMinute = 0;
  uint8_t mSecond = 0;
};

class PvtData_t : public iol::Declared_t<PvtData_t> {
 public:
  PvtData_t(uint16_t productId = 0, int16_t softwareVersion = 0)
      : Declared_t(ePvt), mProductId(productId), mSoftwareVersion(softwareVersion) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mAlt);
    io(r.mEpe);
    io(r.mEph);
    io(r.mEpv);
    io(r.mFix);
    io(r.mTimeOfWeek);
    io(r.mLatitude);
    io(r.mLongitude);
    io(r.mEast);
    io(r.mNorth);
    io(r.mUp);
    io(r.mMslHeight);
    io(r.mLeapSeconds);
    io(r.mWeekNumberDays);
  }
  // Refuses a fix type above 6, corrects the products that report it one too high, and refuses
  // a fix type of 6 or more after that.
  void Accepted(const iol::Frame_t& frame);

  void Device(uint16_t productId, int16_t softwareVersion) {
    mProductId = productId;
    mSoftwareVersion = softwareVersion;
  }
  // The conversions need a fix (type 2 or more); without one they refuse the record as bad data.
  geo::Position_t Position() const;
  glo::Optional_t<double> Alt() const;
  glo::Time_t Time() const;
  uint16_t Fix() const { return mFix; }

  float mAlt = 0, mEpe = 0, mEph = 0, mEpv = 0;
  uint16_t mFix = 0;
  double mTimeOfWeek = 0, mLatitude = 0, mLongitude = 0;
  float mEast = 0, mNorth = 0, mUp = 0, mMslHeight = 0;
  int16_t mLeapSeconds = 0;
  int32_t mWeekNumberDays = 0;

 private:
  void CheckFix(const char* file, uint16_t line) const;
  uint16_t mProductId;
  int16_t mSoftwareVersion;
};

// Products whose software reports the fix type one too high, up to a version.
struct BadUnit_t {
  uint16_t productId;
  int16_t upToVersion;
};
extern const std::array<BadUnit_t, 15> gcBadUnits;

class AlmanacEntry_t : public iol::Packet_t {
 public:
  AlmanacEntry_t();
  explicit AlmanacEntry_t(const Protocols_t& protocols);
  AlmanacEntry_t(const iol::Frame_t& frame, const Protocols_t& protocols);
  AlmanacEntry_t(int16_t weekNumber, const std::array<float, 10>& parameters, bool hasSatellite, uint8_t satellite,
                 bool hasTrailing, uint8_t trailing);
  // The layout the device's protocol array names: D500, D501, D550 or D551, the first found.
  void DetermineAvailability(const Protocols_t& protocols);
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;

  bool mHasSatellite = false;
  uint8_t mSatellite = 0;
  int16_t mWeekNumber = 0;
  std::array<float, 10> mParameters{};
  bool mHasTrailing = false;
  uint8_t mTrailing = 0;
};

class Almanac_t {
 public:
  AlmanacEntry_t& operator[](size_t slot);
  const AlmanacEntry_t& operator[](size_t slot) const;
  // 1 when this almanac is newer, 0 when older, 2 with the same week (weeks modulo 1024).
  int ComparedTo(const Almanac_t& other) const;

 private:
  std::array<AlmanacEntry_t, 32> mEntries;
};

// The first-fix data a device can be asked for (command 644); nothing in the system uses it.
class InitFixData_t : public iol::Declared_t<InitFixData_t> {
 public:
  static constexpr uint16_t mcId = 645;
  InitFixData_t() : Declared_t(mcId) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mLatitude);
    io(r.mLongitude);
    io(r.mTime);
  }
  int32_t mLatitude = 0;  // semicircles
  int32_t mLongitude = 0;
  uint32_t mTime = 0;  // device seconds
};

// ---- Region upload.

class RgnStatus_t : public iol::Declared_t<RgnStatus_t> {
 public:
  RgnStatus_t() : Declared_t(eRgnStatus) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mStatus);
  }
  void Accepted(const iol::Frame_t& frame);
  int16_t Status() const { return mStatus; }

 private:
  int16_t mStatus = 0;
};

class RgnData_t : public iol::Declared_t<RgnData_t> {
 public:
  RgnData_t(uint32_t offset = 0, std::vector<uint8_t> bytes = {})
      : Declared_t(eRgnData), mOffset(offset), mBytes(std::move(bytes)) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mOffset);
    io.Rest(r.mBytes);
  }
  uint32_t Offset() const { return mOffset; }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }

 private:
  uint32_t mOffset;
  std::vector<uint8_t> mBytes;
};

class RgnCmplt_t : public Packet_t<eRgnCmplt, int16_t> {
 public:
  explicit RgnCmplt_t(int16_t region = 0) : Packet_t(region) {}
};

class RgnSize_t : public iol::Declared_t<RgnSize_t> {
 public:
  RgnSize_t() : Declared_t(eRgnSize) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mSize);
    io(r.mExtra);
  }
  uint64_t Size() const { return mSize; }

 private:
  unsigned long mSize = 0;  // 8 bytes on the wire, the low 32 bits used
  uint8_t mExtra = 0;
};

class RgnChecksumRqst_t : public iol::Packet_t {
 public:
  RgnChecksumRqst_t(uint16_t region = 0, uint16_t parameter = 1000, uint64_t length = 0)
      : Packet_t(eRgnChecksumRqst), mRegion(region), mParameter(parameter), mLength(length) {}
  void AcceptFrame(const iol::Frame_t& frame) override;
  // Refuses a region of 256 or more with glo::OutOfRange_t.
  iol::Frame_t ProduceFrame() const override;
  uint16_t Region() const { return mRegion; }
  uint16_t Parameter() const { return mParameter; }
  uint64_t Length() const { return mLength; }

 private:
  uint16_t mRegion;
  uint16_t mParameter;
  uint64_t mLength;
};

class RgnProgressPacket_t : public iol::Declared_t<RgnProgressPacket_t> {
 public:
  RgnProgressPacket_t() : Declared_t(eRgnProgress) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mDone);
    io(r.mOther);
    io(r.mExtra);
  }
  uint64_t Done() const { return mDone; }

 private:
  unsigned long mDone = 0;
  unsigned long mOther = 0;
  uint8_t mExtra = 0;
};

class RgnChecksum_t : public iol::Packet_t {
 public:
  RgnChecksum_t() : Packet_t(eRgnChecksum) {}
  // Throws ChecksumFailed_t after reading a non-zero status.
  void AcceptFrame(const iol::Frame_t& frame) override;
  iol::Frame_t ProduceFrame() const override;
  uint16_t mStatus = 0;
  uint8_t mRegion = 0;
  uint64_t mLength = 0;
  uint32_t mOther = 0;
  uint32_t mChecksum = 0;
};

// The map-region information of command 63: region number and its size.
class QmapRgnInfo_t : public iol::Declared_t<QmapRgnInfo_t> {
 public:
  static constexpr uint16_t mcId = 64;
  QmapRgnInfo_t() : Declared_t(mcId) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mRegion);
    io(r.mSize);
  }
  uint16_t mRegion = 0;
  uint32_t mSize = 0;
};

// ---- Qftp.

class QftpRequest_t : public iol::Declared_t<QftpRequest_t>, public glo::NonCopyable_t {
 public:
  enum Type_t : uint32_t { eRead = 0, eWrite = 1 };
  QftpRequest_t(uint32_t type = eRead, uint32_t first = 0, uint32_t second = 0, std::wstring path = {})
      : Declared_t(eQftpRequest),
        mType(uint16_t(type)),
        mFirst(uint16_t(first)),
        mSecond(uint16_t(second)),
        mPath(std::move(path)) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mType);
    io(r.mFirst);
    io(r.mSecond);
    io.Text(r.mPath, win::Utf8Encoding());
  }
  void Accepted(const iol::Frame_t& frame);
  uint32_t Type() const { return mType; }
  uint32_t First() const { return mFirst; }
  uint32_t Second() const { return mSecond; }
  const std::wstring& Path() const { return mPath; }

 private:
  uint16_t mType;
  uint16_t mFirst;
  uint16_t mSecond;
  std::wstring mPath;
};

class QftpData_t : public iol::Declared_t<QftpData_t> {
 public:
  static constexpr size_t mcMaxBlock = 254;
  QftpData_t(uint8_t sequence = 0, std::vector<uint8_t> bytes = {})
      : Declared_t(eQftpData), mSequence(sequence), mBytes(std::move(bytes)) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mSequence);
    io.Rest(r.mBytes);
  }
  uint8_t Sequence() const { return mSequence; }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }

 private:
  uint8_t mSequence;
  std::vector<uint8_t> mBytes;
};

class QftpError_t : public iol::Declared_t<QftpError_t>, public glo::NonCopyable_t {
 public:
  enum ErrorType_t : uint32_t { eWriteOpenFailed = 1, eReadOpenFailed = 2 };
  explicit QftpError_t(uint32_t type = 0, std::wstring message = {})
      : Declared_t(eQftpError), mType(uint16_t(type)), mMessage(std::move(message)) {}
  template <typename Self, typename Io>
  static void Fields(Self& r, Io& io) {
    io(r.mType);
    io.Text(r.mMessage, win::SystemEncoding());
  }
  void Accepted(const iol::Frame_t& frame);
  uint32_t Type() const { return mType; }
  const std::wstring& Message() const { return mMessage; }

 private:
  uint16_t mType;
  std::wstring mMessage;
};

}  // namespace ioa
