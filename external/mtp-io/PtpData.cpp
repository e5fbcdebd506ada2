#include "mtp-io/PtpData.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

namespace ptp {

static_assert(kHeaderSize == 4 + 2 + 2 + 4, "the container header is 12 bytes on the wire");

// ---- Writer ----

Writer& Writer::u8(uint8_t v) {
  mBytes.push_back(v);
  return *this;
}
Writer& Writer::u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
Writer& Writer::u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
Writer& Writer::u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }

Writer& Writer::str(const std::string& utf8) {
  std::u16string units = Utf16FromUtf8(utf8);
  if (units.empty()) return u8(0);
  // 254 units and the terminator; a surrogate pair is never split.
  if (units.size() > kMaxStringUnits - 1) {
    size_t keep = kMaxStringUnits - 1;
    if (units[keep - 1] >= 0xD800 && units[keep - 1] <= 0xDBFF) --keep;
    units.resize(keep);
  }
  u8(uint8_t(units.size() + 1));
  for (const char16_t unit : units) u16(uint16_t(unit));
  return u16(0);
}

Writer& Writer::u16Array(const std::vector<uint16_t>& values) {
  u32(uint32_t(values.size()));
  for (const uint16_t v : values) u16(v);
  return *this;
}

Writer& Writer::u32Array(const std::vector<uint32_t>& values) {
  u32(uint32_t(values.size()));
  for (const uint32_t v : values) u32(v);
  return *this;
}

Writer& Writer::raw(const uint8_t* data, size_t count) {
  if (count) mBytes.insert(mBytes.end(), data, data + count);
  return *this;
}

// ---- Reader ----

void Reader::fail(const std::string& message) {
  if (mError.empty()) mError = message;
  mPos = mSize;
}

bool Reader::need(size_t count, const char* what) {
  if (!ok()) return false;
  if (mSize - mPos >= count) return true;
  fail(std::string(what) + ": expected " + std::to_string(count) + " bytes, found " + std::to_string(mSize - mPos));
  return false;
}

uint8_t Reader::u8(const char* what) {
  if (!need(1, what)) return 0;
  return mData[mPos++];
}

uint16_t Reader::u16(const char* what) {
  if (!need(2, what)) return 0;
  const uint16_t v = uint16_t(mData[mPos] | (mData[mPos + 1] << 8));
  mPos += 2;
  return v;
}

uint32_t Reader::u32(const char* what) {
  if (!need(4, what)) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | mData[mPos + size_t(i)];
  mPos += 4;
  return v;
}

uint64_t Reader::u64(const char* what) {
  if (!need(8, what)) return 0;
  const uint64_t lo = u32(what);
  return lo | (uint64_t(u32(what)) << 32);
}

std::string Reader::str(const char* what) {
  const uint8_t count = u8(what);
  if (!ok() || count == 0) return {};
  if (!need(size_t(count) * 2, what)) return {};
  std::u16string units;
  units.reserve(count);
  for (uint8_t i = 0; i < count; ++i) units.push_back(char16_t(u16(what)));
  // The terminator (and anything a device put after one) is not part of the text.
  const size_t end = units.find(u'\0');
  if (end != std::u16string::npos) units.resize(end);
  return Utf8FromUtf16(units);
}

template <typename T>
std::vector<T> Reader::array(const char* what) {
  const uint32_t count = u32(what);
  if (!ok()) return {};
  if (count > remaining() / sizeof(T)) {
    fail(std::string(what) + ": expected " + std::to_string(uint64_t(count) * sizeof(T)) + " bytes for " +
         std::to_string(count) + " elements, found " + std::to_string(remaining()));
    return {};
  }
  std::vector<T> out(count);
  for (T& v : out) v = sizeof(T) == 2 ? T(u16(what)) : T(u32(what));
  return out;
}

std::vector<uint16_t> Reader::u16Array(const char* what) { return array<uint16_t>(what); }
std::vector<uint32_t> Reader::u32Array(const char* what) { return array<uint32_t>(what); }

std::vector<uint8_t> Reader::rest() {
  std::vector<uint8_t> out(mData + mPos, mData + mSize);
  mPos = mSize;
  return out;
}

// ---- Texts ----

std::u16string Utf16FromUtf8(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  const auto byte = [&](size_t at) { return uint8_t(utf8[at]); };
  while (i < utf8.size()) {
    const uint8_t lead = byte(i);
    uint32_t cp = 0xFFFD;
    size_t length = 1;
    if (lead < 0x80) {
      cp = lead;
    } else if ((lead >> 5) == 0x6) {
      length = 2;
    } else if ((lead >> 4) == 0xE) {
      length = 3;
    } else if ((lead >> 3) == 0x1E) {
      length = 4;
    }
    if (length > 1) {
      bool valid = i + length <= utf8.size();
      uint32_t value = length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
      for (size_t k = 1; valid && k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) valid = false;
        else value = (value << 6) | (byte(i + k) & 0x3F);
      }
      const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
      if (valid && value >= least && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF)) {
        cp = value;
      } else {
        length = 1;
      }
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
    i += length;
  }
  return out;
}

std::string Utf8FromUtf16(const std::u16string& utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    uint32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(char(cp));
    } else if (cp < 0x800) {
      out.push_back(char(0xC0 | (cp >> 6)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(char(0xE0 | (cp >> 12)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (cp >> 18)));
      out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(char(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// ---- Containers ----

void WriteHeader(Writer& w, const ContainerHeader& header) {
  w.u32(header.length).u16(header.type).u16(header.code).u32(header.transaction);
}

ContainerHeader ReadHeader(Reader& r) {
  ContainerHeader header;
  header.length = r.u32("container length");
  header.type = r.u16("container type");
  header.code = r.u16("container code");
  header.transaction = r.u32("transaction id");
  return header;
}

std::vector<uint8_t> MakeContainer(ContainerType type, uint16_t code, uint32_t transaction,
                                   const std::vector<uint32_t>& parameters) {
  Writer w;
  const size_t count = std::min(parameters.size(), kMaxParameters);
  WriteHeader(w, {uint32_t(kHeaderSize + 4 * count), uint16_t(type), code, transaction});
  for (size_t i = 0; i < count; ++i) w.u32(parameters[i]);
  return w.take();
}

bool ReadParameters(Reader& r, const ContainerHeader& header, std::vector<uint32_t>& parameters, std::string* error) {
  parameters.clear();
  if (header.length < kHeaderSize || (header.length - kHeaderSize) % 4 != 0 ||
      (header.length - kHeaderSize) / 4 > kMaxParameters) {
    if (error) *error = "container length " + std::to_string(header.length) + ": expected 12 + 4 × (0 to 5) bytes";
    return false;
  }
  const size_t count = (header.length - kHeaderSize) / 4;
  for (size_t i = 0; i < count; ++i) parameters.push_back(r.u32("parameter"));
  if (!r.ok()) {
    if (error) *error = r.error();
    return false;
  }
  return true;
}

// ---- Datasets ----

bool DeviceInfo::Supports(uint16_t operation) const {
  return std::find(operationsSupported.begin(), operationsSupported.end(), operation) != operationsSupported.end();
}

void Write(Writer& w, const DeviceInfo& i) {
  w.u16(i.standardVersion).u32(i.vendorExtensionId).u16(i.vendorExtensionVersion).str(i.vendorExtensionDesc);
  w.u16(i.functionalMode).u16Array(i.operationsSupported).u16Array(i.eventsSupported);
  w.u16Array(i.devicePropertiesSupported).u16Array(i.captureFormats).u16Array(i.playbackFormats);
  w.str(i.manufacturer).str(i.model).str(i.deviceVersion).str(i.serialNumber);
}

bool Read(Reader& r, DeviceInfo& i) {
  i.standardVersion = r.u16("DeviceInfo standard version");
  i.vendorExtensionId = r.u32("DeviceInfo vendor extension");
  i.vendorExtensionVersion = r.u16("DeviceInfo vendor extension version");
  i.vendorExtensionDesc = r.str("DeviceInfo vendor extension description");
  i.functionalMode = r.u16("DeviceInfo functional mode");
  i.operationsSupported = r.u16Array("DeviceInfo operations");
  i.eventsSupported = r.u16Array("DeviceInfo events");
  i.devicePropertiesSupported = r.u16Array("DeviceInfo device properties");
  i.captureFormats = r.u16Array("DeviceInfo capture formats");
  i.playbackFormats = r.u16Array("DeviceInfo playback formats");
  i.manufacturer = r.str("DeviceInfo manufacturer");
  i.model = r.str("DeviceInfo model");
  i.deviceVersion = r.str("DeviceInfo device version");
  i.serialNumber = r.str("DeviceInfo serial number");
  return r.ok();
}

void Write(Writer& w, const StorageInfo& i) {
  w.u16(i.storageType).u16(i.filesystemType).u16(i.accessCapability).u64(i.maxCapacity).u64(i.freeSpaceInBytes);
  w.u32(i.freeSpaceInObjects).str(i.storageDescription).str(i.volumeLabel);
}

bool Read(Reader& r, StorageInfo& i) {
  i.storageType = r.u16("StorageInfo storage type");
  i.filesystemType = r.u16("StorageInfo file system type");
  i.accessCapability = r.u16("StorageInfo access");
  i.maxCapacity = r.u64("StorageInfo capacity");
  i.freeSpaceInBytes = r.u64("StorageInfo free bytes");
  i.freeSpaceInObjects = r.u32("StorageInfo free objects");
  i.storageDescription = r.str("StorageInfo description");
  i.volumeLabel = r.str("StorageInfo volume label");
  return r.ok();
}

void Write(Writer& w, const ObjectInfo& i) {
  w.u32(i.storageId).u16(i.objectFormat).u16(i.protectionStatus).u32(i.objectCompressedSize);
  w.u16(i.thumbFormat).u32(i.thumbCompressedSize).u32(i.thumbPixWidth).u32(i.thumbPixHeight);
  w.u32(i.imagePixWidth).u32(i.imagePixHeight).u32(i.imageBitDepth).u32(i.parentObject);
  w.u16(i.associationType).u32(i.associationDesc).u32(i.sequenceNumber);
  w.str(i.filename).str(i.captureDate).str(i.modificationDate).str(i.keywords);
}

bool Read(Reader& r, ObjectInfo& i) {
  i.storageId = r.u32("ObjectInfo storage");
  i.objectFormat = r.u16("ObjectInfo format");
  i.protectionStatus = r.u16("ObjectInfo protection");
  i.objectCompressedSize = r.u32("ObjectInfo size");
  i.thumbFormat = r.u16("ObjectInfo thumb format");
  i.thumbCompressedSize = r.u32("ObjectInfo thumb size");
  i.thumbPixWidth = r.u32("ObjectInfo thumb width");
  i.thumbPixHeight = r.u32("ObjectInfo thumb height");
  i.imagePixWidth = r.u32("ObjectInfo image width");
  i.imagePixHeight = r.u32("ObjectInfo image height");
  i.imageBitDepth = r.u32("ObjectInfo image depth");
  i.parentObject = r.u32("ObjectInfo parent");
  i.associationType = r.u16("ObjectInfo association type");
  i.associationDesc = r.u32("ObjectInfo association");
  i.sequenceNumber = r.u32("ObjectInfo sequence");
  i.filename = r.str("ObjectInfo file name");
  i.captureDate = r.str("ObjectInfo capture date");
  i.modificationDate = r.str("ObjectInfo modification date");
  // Some devices end the dataset before the keywords.
  if (r.ok() && r.remaining() > 0) i.keywords = r.str("ObjectInfo keywords");
  return r.ok();
}

// ---- Date-time texts ----

namespace {

bool digits(const std::string& text, size_t at, size_t count, int* value) {
  if (at + count > text.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

// Days from 1970-01-01 to the date (proleptic Gregorian).
int64_t daysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return int64_t(era) * 146097 + int64_t(doe) - 719468;
}

}  // namespace

bool ParseDateTime(const std::string& text, int64_t* secondsSince1970) {
  int year, month, day, hour, minute, second;
  if (!digits(text, 0, 4, &year) || !digits(text, 4, 2, &month) || !digits(text, 6, 2, &day)) return false;
  if (text.size() < 15 || text[8] != 'T') return false;
  if (!digits(text, 9, 2, &hour) || !digits(text, 11, 2, &minute) || !digits(text, 13, 2, &second)) return false;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
  size_t at = 15;
  if (at < text.size() && text[at] == '.') {
    int tenths;
    if (!digits(text, at + 1, 1, &tenths)) return false;
    at += 2;
  }
  int offsetMinutes = 0;
  if (at < text.size()) {
    if (text[at] == 'Z' && at + 1 == text.size()) {
      at += 1;
    } else if ((text[at] == '+' || text[at] == '-') && at + 5 == text.size()) {
      int hh, mm;
      if (!digits(text, at + 1, 2, &hh) || !digits(text, at + 3, 2, &mm) || mm > 59) return false;
      offsetMinutes = (hh * 60 + mm) * (text[at] == '-' ? -1 : 1);
      at += 5;
    } else if (at + 4 == text.size()) {
      // The maker's devices take a zone east of UTC without its sign ("0530").
      int hh, mm;
      if (!digits(text, at, 2, &hh) || !digits(text, at + 2, 2, &mm) || mm > 59) return false;
      offsetMinutes = hh * 60 + mm;
      at += 4;
    } else {
      return false;
    }
  }
  const int64_t days = daysFromCivil(year, unsigned(month), unsigned(day));
  *secondsSince1970 = days * 86400 + hour * 3600 + minute * 60 + second - int64_t(offsetMinutes) * 60;
  return true;
}

std::string FormatDateTime(int64_t secondsSince1970) {
  const time_t t = time_t(secondsSince1970);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return buffer;
}

// ---- Formats ----

uint16_t FormatForFileName(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return format::Undefined;
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  struct Entry {
    const char* extension;
    uint16_t format;
  };
  static constexpr Entry kTable[] = {
      {"mp3", format::Mp3},          {"wav", format::Wav},         {"wma", format::Wma},
      {"ogg", format::Ogg},          {"aac", format::Aac},         {"aa", format::Audible},
      {"flac", format::Flac},        {"mp2", format::Mp2},         {"m4a", format::Mp4},
      {"mp4", format::Mp4},          {"m4b", format::Mp4},         {"3gp", format::ThreeGp},
      {"avi", format::Avi},          {"mpg", format::Mpeg},        {"mpeg", format::Mpeg},
      {"asf", format::Asf},          {"wmv", format::Wmv},         {"m3u", format::M3uPlaylist},
      {"m3u8", format::M3uPlaylist}, {"wpl", format::WplPlaylist}, {"pls", format::PlsPlaylist},
      {"txt", format::Text},         {"jpg", format::Jpeg},        {"jpeg", format::Jpeg},
  };
  for (const Entry& entry : kTable)
    if (ext == entry.extension) return entry.format;
  return format::Undefined;
}

bool IsAudioVideoFormat(uint16_t f) {
  switch (f) {
    case format::Wav:
    case format::Mp3:
    case format::Avi:
    case format::Mpeg:
    case format::Asf:
    case format::Wma:
    case format::Ogg:
    case format::Aac:
    case format::Audible:
    case format::Flac:
    case format::Wmv:
    case format::Mp4:
    case format::Mp2:
    case format::ThreeGp: return true;
    default: return false;
  }
}

bool IsPlaylistFormat(uint16_t f) {
  return f == format::AbstractAudioVideoPlaylist || f == format::M3uPlaylist || f == format::WplPlaylist ||
         f == format::PlsPlaylist;
}

namespace {
const char* responseName(uint16_t code) {
  switch (code) {
    case rc::OK: return "OK";
    case rc::GeneralError: return "GeneralError";
    case rc::SessionNotOpen: return "SessionNotOpen";
    case rc::InvalidTransactionID: return "InvalidTransactionID";
    case rc::OperationNotSupported: return "OperationNotSupported";
    case rc::ParameterNotSupported: return "ParameterNotSupported";
    case rc::IncompleteTransfer: return "IncompleteTransfer";
    case rc::InvalidStorageID: return "InvalidStorageID";
    case rc::InvalidObjectHandle: return "InvalidObjectHandle";
    case rc::DevicePropNotSupported: return "DevicePropNotSupported";
    case rc::InvalidObjectFormatCode: return "InvalidObjectFormatCode";
    case rc::StoreFull: return "StoreFull";
    case rc::ObjectWriteProtected: return "ObjectWriteProtected";
    case rc::StoreReadOnly: return "StoreReadOnly";
    case rc::AccessDenied: return "AccessDenied";
    case rc::StoreNotAvailable: return "StoreNotAvailable";
    case rc::NoValidObjectInfo: return "NoValidObjectInfo";
    case rc::DeviceBusy: return "DeviceBusy";
    case rc::InvalidParentObject: return "InvalidParentObject";
    case rc::InvalidDevicePropFormat: return "InvalidDevicePropFormat";
    case rc::InvalidDevicePropValue: return "InvalidDevicePropValue";
    case rc::InvalidParameter: return "InvalidParameter";
    case rc::SessionAlreadyOpen: return "SessionAlreadyOpen";
    case rc::TransactionCancelled: return "TransactionCancelled";
    case rc::InvalidObjectPropCode: return "InvalidObjectPropCode";
    case rc::InvalidObjectPropFormat: return "InvalidObjectPropFormat";
    case rc::InvalidObjectPropValue: return "InvalidObjectPropValue";
    case rc::ObjectTooLarge: return "ObjectTooLarge";
    default: return nullptr;
  }
}
}  // namespace

std::string ResponseText(uint16_t code) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%04X", code);
  const char* name = responseName(code);
  return name ? std::string(name) + " (" + hex + ")" : std::string(hex);
}

}  // namespace ptp
