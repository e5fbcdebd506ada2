#pragma once
// PTP's byte forms, declared once and read through one bounds-checked reader: little-endian
// numbers, strings (a count byte of UTF-16 units with the terminator, then the units), arrays
// (a u32 count, then the elements), the container header that frames every command, data block,
// response and event, and the datasets the initiator and the simulated responder exchange
// (DeviceInfo, StorageInfo, ObjectInfo). A short read never yields a value: the reader stops,
// remembers what it expected and what it found, and every later read answers zero.

#include "mtp-io/PtpCodes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ptp {

// The header in front of every container: length (header included), type, code, transaction.
inline constexpr size_t kHeaderSize = 12;
// At most five parameters follow the header of a command, response or event.
inline constexpr size_t kMaxParameters = 5;
// A PTP string holds at most 255 UTF-16 units, the terminator counted.
inline constexpr size_t kMaxStringUnits = 255;

struct ContainerHeader {
  uint32_t length = 0;
  uint16_t type = 0;
  uint16_t code = 0;
  uint32_t transaction = 0;
};

class Writer {
 public:
  Writer& u8(uint8_t v);
  Writer& u16(uint16_t v);
  Writer& u32(uint32_t v);
  Writer& u64(uint64_t v);
  // UTF-8 text as a PTP string; text longer than 254 units is cut at a whole character.
  Writer& str(const std::string& utf8);
  Writer& u16Array(const std::vector<uint16_t>& values);
  Writer& u32Array(const std::vector<uint32_t>& values);
  Writer& raw(const uint8_t* data, size_t count);
  Writer& raw(const std::vector<uint8_t>& bytes) { return raw(bytes.data(), bytes.size()); }
  const std::vector<uint8_t>& bytes() const { return mBytes; }
  std::vector<uint8_t> take() { return std::move(mBytes); }

 private:
  std::vector<uint8_t> mBytes;
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  explicit Reader(const std::vector<uint8_t>& bytes) : Reader(bytes.data(), bytes.size()) {}

  bool ok() const { return mError.empty(); }
  // "<what>: expected N bytes, found M" for the first read that did not fit.
  const std::string& error() const { return mError; }
  size_t remaining() const { return mSize - mPos; }
  size_t position() const { return mPos; }

  uint8_t u8(const char* what = "u8");
  uint16_t u16(const char* what = "u16");
  uint32_t u32(const char* what = "u32");
  uint64_t u64(const char* what = "u64");
  // A PTP string as UTF-8; unpaired surrogates become U+FFFD.
  std::string str(const char* what = "string");
  std::vector<uint16_t> u16Array(const char* what = "u16 array");
  std::vector<uint32_t> u32Array(const char* what = "u32 array");
  std::vector<uint8_t> rest();

 private:
  bool need(size_t count, const char* what);
  void fail(const std::string& message);
  template <typename T>
  std::vector<T> array(const char* what);

  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
  std::string mError;
};

// UTF-8 ↔ UTF-16 as PTP strings carry them (invalid input becomes U+FFFD).
std::u16string Utf16FromUtf8(const std::string& utf8);
std::string Utf8FromUtf16(const std::u16string& utf16);

void WriteHeader(Writer& w, const ContainerHeader& header);
ContainerHeader ReadHeader(Reader& r);

// A command, response or event: header and parameters in one container.
std::vector<uint8_t> MakeContainer(ContainerType type, uint16_t code, uint32_t transaction,
                                   const std::vector<uint32_t>& parameters);
// The parameters after a header already read; false when the length is not 12 + 4n with n ≤ 5.
bool ReadParameters(Reader& r, const ContainerHeader& header, std::vector<uint32_t>& parameters, std::string* error);

struct DeviceInfo {
  uint16_t standardVersion = 100;
  uint32_t vendorExtensionId = kMicrosoftVendorExtension;
  uint16_t vendorExtensionVersion = 100;
  std::string vendorExtensionDesc;
  uint16_t functionalMode = 0;
  std::vector<uint16_t> operationsSupported;
  std::vector<uint16_t> eventsSupported;
  std::vector<uint16_t> devicePropertiesSupported;
  std::vector<uint16_t> captureFormats;
  std::vector<uint16_t> playbackFormats;
  std::string manufacturer;
  std::string model;
  std::string deviceVersion;
  std::string serialNumber;

  bool Supports(uint16_t operation) const;
};

struct StorageInfo {
  uint16_t storageType = storage::FixedRam;
  uint16_t filesystemType = 2;    // generic hierarchical
  uint16_t accessCapability = 0;  // read-write
  uint64_t maxCapacity = 0;
  uint64_t freeSpaceInBytes = 0;
  uint32_t freeSpaceInObjects = 0xFFFFFFFF;
  std::string storageDescription;
  std::string volumeLabel;
};

struct ObjectInfo {
  uint32_t storageId = 0;
  uint16_t objectFormat = format::Undefined;
  uint16_t protectionStatus = 0;
  // 0xFFFFFFFF for an object of 4 GiB or more: its ObjectSize property holds the size.
  uint32_t objectCompressedSize = 0;
  uint16_t thumbFormat = 0;
  uint32_t thumbCompressedSize = 0;
  uint32_t thumbPixWidth = 0;
  uint32_t thumbPixHeight = 0;
  uint32_t imagePixWidth = 0;
  uint32_t imagePixHeight = 0;
  uint32_t imageBitDepth = 0;
  uint32_t parentObject = 0;
  uint16_t associationType = 0;  // 1: a generic folder
  uint32_t associationDesc = 0;
  uint32_t sequenceNumber = 0;
  std::string filename;
  std::string captureDate;
  std::string modificationDate;
  std::string keywords;
};

void Write(Writer& w, const DeviceInfo& info);
void Write(Writer& w, const StorageInfo& info);
void Write(Writer& w, const ObjectInfo& info);
bool Read(Reader& r, DeviceInfo& info);
bool Read(Reader& r, StorageInfo& info);
bool Read(Reader& r, ObjectInfo& info);

// MTP date-time texts: "YYYYMMDDThhmmss" with optional tenths (".s") and an optional zone
// ("Z", ±hhmm, or hhmm east of UTC as the maker's devices take it). Seconds since 1970 in UTC; a text without a zone is
// read as UTC. False for anything else.
bool ParseDateTime(const std::string& text, int64_t* secondsSince1970);
// The UTC form "YYYYMMDDThhmmss" of seconds since 1970.
std::string FormatDateTime(int64_t secondsSince1970);

// The object format a file of this name gets from its extension (case ignored): the audio,
// video and playlist formats of MTP, text, JPEG, else Undefined.
uint16_t FormatForFileName(const std::string& name);
// Formats of music and video objects, and of playlists.
bool IsAudioVideoFormat(uint16_t format);
bool IsPlaylistFormat(uint16_t format);

}  // namespace ptp
