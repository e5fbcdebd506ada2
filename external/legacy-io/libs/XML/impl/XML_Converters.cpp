#include "XML/XML_Converters.h"

#include "GLO/GLO_String.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <optional>
#include <sstream>

namespace xml {

namespace {

// A number with the wide stream's rules (leading blanks skipped, reading stops at the first
// character that does not belong to it); none when nothing can be read.
template <typename T>
std::optional<T> readNumber(const std::wstring& text, std::ios_base& (*base)(std::ios_base&) = std::dec) {
  // Decimal digits too few to overflow: what the stream gives, without a stream.
  if (base == std::dec && !text.empty() && text.size() <= size_t(std::numeric_limits<T>::digits10) &&
      std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
    T value{};
    for (const wchar_t c : text) value = T(value * 10 + T(c - L'0'));
    return value;
  }
  std::wistringstream in(text);
  T value{};
  in >> base >> value;
  if (in.fail()) return std::nullopt;
  return value;
}

[[noreturn]] void badPart(const char* file, uint16_t line, const std::wstring& text) {
  throw ParseException_t(file, line, L"Not a number: '" + text + L"'");
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t mp = (m + 9) % 12;
  const int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

std::wstring part(const std::wstring& text, size_t from, size_t to) {
  if (from > text.size()) return {};
  return text.substr(from, to == std::wstring::npos ? std::wstring::npos : to - from);
}

// A value read as a signed 16-bit number (beyond it: the nearest limit), 0 without a number.
int64_t readClamped16(const std::wstring& text) {
  // A sign and decimal digits too few to overflow (every number of a track point): what the
  // stream gives, without a stream.
  const size_t digits = !text.empty() && (text[0] == L'-' || text[0] == L'+') ? 1 : 0;
  if (text.size() > digits && text.size() - digits <= size_t(std::numeric_limits<long long>::digits10) &&
      std::all_of(text.begin() + std::ptrdiff_t(digits), text.end(),
                  [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
    long long value = 0;
    for (size_t i = digits; i < text.size(); ++i) value = value * 10 + (text[i] - L'0');
    return std::clamp<long long>(text[0] == L'-' ? -value : value, -32768, 32767);
  }
  std::wistringstream in(text);
  long long value = 0;
  in >> value;
  if (in.fail()) {
    if (value == std::numeric_limits<long long>::max()) return 32767;
    if (value == std::numeric_limits<long long>::min()) return -32768;
    return 0;
  }
  return std::clamp<long long>(value, -32768, 32767);
}

}  // namespace

// ---- hexBinary

void hexBinaryConverter_t::TextToData(const XercesString_t& text, Bytes_t& value) {
  value.clear();
  const std::wstring wide = XercesToWide(text);
  for (size_t i = 0; i < wide.size(); i += 2) {
    const auto number = readNumber<uint16_t>(wide.substr(i, 2), std::hex);
    value.push_back(uint8_t(number.value_or(0) & 0xFF));
  }
}

XercesString_t hexBinaryConverter_t::DataToText(const Bytes_t& value) {
  static const char16_t* const kHex = u"0123456789abcdef";
  XercesString_t out;
  out.reserve(value.size() * 2);
  for (uint8_t b : value) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

// ---- base64Binary

void base64BinaryConverter_t::TextToData(const XercesString_t& text, Bytes_t& value) {
  value.clear();
  uint32_t group[4] = {};
  int count = 0;
  int padding = 0;
  for (const char16_t c : text) {
    if (c < 0x80 && glo::IsWhitespace(wchar_t(c))) continue;
    uint32_t digit = 0;
    if (c >= u'A' && c <= u'Z') digit = uint32_t(c - u'A');
    else if (c >= u'a' && c <= u'z') digit = uint32_t(c - u'a') + 26;
    else if (c >= u'0' && c <= u'9') digit = uint32_t(c - u'0') + 52;
    else if (c == u'+') digit = 62;
    else if (c == u'/') digit = 63;
    else if (c == u'=') ++padding;
    else throw Exception_t(__FILE__, __LINE__, L"");
    group[count++] = padding > 0 ? 0 : digit;
    if (count < 4) continue;
    const uint32_t bits = (group[0] << 18) | (group[1] << 12) | (group[2] << 6) | group[3];
    const int bytes = padding == 0 ? 3 : padding == 1 ? 2 : padding == 2 ? 1 : 0;
    for (int i = 0; i < bytes; ++i) value.push_back(uint8_t(bits >> (16 - 8 * i)));
    count = 0;
    padding = 0;
  }
  if (count != 0) throw Exception_t(__FILE__, __LINE__, L"");
}

XercesString_t base64BinaryConverter_t::DataToText(const Bytes_t& value) {
  static const char16_t* const kAlphabet = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  XercesString_t out;
  size_t i = 0;
  int groups = 0;
  for (; i + 3 <= value.size(); i += 3) {
    const uint32_t bits = (uint32_t(value[i]) << 16) | (uint32_t(value[i + 1]) << 8) | value[i + 2];
    for (int k = 3; k >= 0; --k) out += kAlphabet[(bits >> (6 * k)) & 63];
    if (++groups % 19 == 0) out += u"\r\n";
  }
  const size_t left = value.size() - i;
  if (left == 1) {
    const uint32_t bits = uint32_t(value[i]) << 16;
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += u"==";
  } else if (left == 2) {
    const uint32_t bits = (uint32_t(value[i]) << 16) | (uint32_t(value[i + 1]) << 8);
    out += kAlphabet[(bits >> 18) & 63];
    out += kAlphabet[(bits >> 12) & 63];
    out += kAlphabet[(bits >> 6) & 63];
    out += u"=";
  }
  return out;
}

// ---- byte and unsignedByte

void byteConverter_t::TextToData(const XercesString_t& text, int8_t& value) {
  const int64_t number = readClamped16(XercesToWide(text));
  if (number < -128 || number > 127)
    throw Exception_t(__FILE__, __LINE__, L"Byte value out of range: " + XercesToWide(text));
  value = int8_t(number);
}

XercesString_t byteConverter_t::DataToText(int8_t value) { return WideToXerces(std::to_wstring(int(value))); }

void unsignedByteConverter_t::TextToData(const XercesString_t& text, uint8_t& value) {
  // Read signed, so that a minus sign is out of range rather than wrapped.
  const std::wstring wide = XercesToWide(text);
  const int64_t number = readClamped16(wide);
  if (number < 0 || number > 255) throw Exception_t(__FILE__, __LINE__, L"Unsigned byte value out of range: " + wide);
  value = uint8_t(number);
}

XercesString_t unsignedByteConverter_t::DataToText(uint8_t value) {
  return WideToXerces(std::to_wstring(unsigned(value)));
}

// ---- dateTime

uint16_t dateTimeConverter_t::GetNumber(const std::wstring& text) {
  const auto number = readNumber<uint16_t>(text);
  if (!number) badPart(__FILE__, __LINE__, text);
  return *number;
}

namespace {

// The time of the form every writer of track points uses, "YYYY-MM-DDThh:mm:ssZ": read in place,
// as the general reading below reads it. False for any other form.
bool readPlainUtcTime(const XercesString_t& text, int64_t& seconds) {
  static constexpr char16_t kShape[] = u"0000-00-00T00:00:00Z";
  if (text.size() != std::size(kShape) - 1) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= u'0' && text[i] <= u'9';
    if (kShape[i] == u'0' ? !digit : text[i] != kShape[i]) return false;
  }
  const auto number = [&](size_t from, size_t length) {
    int64_t n = 0;
    for (size_t i = from; i < from + length; ++i) n = n * 10 + (text[i] - u'0');
    return n;
  };
  seconds = daysFromCivil(number(0, 4), number(5, 2), number(8, 2)) * 86400 + number(11, 2) * 3600 +
            number(14, 2) * 60 + number(17, 2);
  return true;
}

}  // namespace

void dateTimeConverter_t::TextToData(const XercesString_t& text, glo::Time_t& value) {
  if (int64_t seconds = 0; readPlainUtcTime(text, seconds)) {
    value = glo::Time_t(seconds < 0 ? int64_t(0) : seconds);
    return;
  }
  const std::wstring s = XercesToWide(text);
  const size_t d1 = s.find(L'-');
  if (d1 == std::wstring::npos) badPart(__FILE__, __LINE__, s);
  const size_t d2 = s.find(L'-', d1 + 1);
  if (d2 == std::wstring::npos) badPart(__FILE__, __LINE__, s);
  const int64_t year = GetNumber(part(s, 0, d1));
  const int64_t month = GetNumber(part(s, d1 + 1, d2));
  const size_t t = s.find(L'T', d2 + 1);
  int64_t day = 0, hour = 12, minute = 0, second = 0, offset = 0;
  if (t == std::wstring::npos) {
    day = GetNumber(part(s, d2 + 1, std::wstring::npos));
  } else {
    day = GetNumber(part(s, d2 + 1, t));
    const size_t c1 = s.find(L':', t + 1);
    if (c1 == std::wstring::npos) badPart(__FILE__, __LINE__, s);
    hour = GetNumber(part(s, t + 1, c1));
    const size_t c2 = s.find(L':', c1 + 1);
    if (c2 == std::wstring::npos) badPart(__FILE__, __LINE__, s);
    minute = GetNumber(part(s, c1 + 1, c2));
    const size_t zone = s.find_first_of(L"Z+-", c2 + 1);
    second = GetNumber(part(s, c2 + 1, zone));
    if (zone != std::wstring::npos && s[zone] != L'Z') {
      const size_t c3 = s.find(L':', zone + 1);
      if (c3 == std::wstring::npos) badPart(__FILE__, __LINE__, s);
      const int64_t oh = GetNumber(part(s, zone + 1, c3));
      const int64_t om = GetNumber(part(s, c3 + 1, std::wstring::npos));
      offset = (oh * 60 + om) * 60 * (s[zone] == L'+' ? 1 : -1);
    }
  }
  const int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
  value = glo::Time_t(seconds < 0 ? int64_t(0) : seconds);
}

XercesString_t dateTimeConverter_t::DataToText(const glo::Time_t& value) { return WideToXerces(value.StrUtc()); }

// ---- duration

uint16_t durationConverter_t::GetNumber(const std::wstring& text) {
  const auto number = readNumber<uint16_t>(text);
  if (!number) badPart(__FILE__, __LINE__, text);
  return *number;
}

double durationConverter_t::GetDecimalNumber(const std::wstring& text) {
  const auto number = readNumber<double>(text);
  if (!number || !std::isfinite(*number)) badPart(__FILE__, __LINE__, text);
  return *number;
}

void durationConverter_t::TextToData(const XercesString_t& text, glo::TimeSpan_t& value) {
  const std::wstring s = XercesToWide(text);
  const size_t p = s.find(L'P');
  if (p == std::wstring::npos) throw ParseException_t(__FILE__, __LINE__, L"Not a duration: '" + s + L"'");
  const bool negative = s.find(L'-') < p;
  const size_t t = s.find(L'T', p + 1);
  const std::wstring date = part(s, p + 1, t);
  double days = 0, hours = 0, minutes = 0, seconds = 0;
  size_t start = 0;
  for (size_t i = 0; i < date.size(); ++i) {
    if (date[i] != L'Y' && date[i] != L'M' && date[i] != L'D') continue;
    if (date[i] == L'D') days = GetNumber(date.substr(start, i - start));
    start = i + 1;
  }
  if (t != std::wstring::npos) {
    const std::wstring time = s.substr(t + 1);
    start = 0;
    for (size_t i = 0; i < time.size(); ++i) {
      const std::wstring number = time.substr(start, i - start);
      if (time[i] == L'H') hours = GetNumber(number);
      else if (time[i] == L'M') minutes = GetNumber(number);
      else if (time[i] == L'S') seconds = GetDecimalNumber(number);
      else continue;
      start = i + 1;
    }
  }
  const double total = days * 86400 + hours * 3600 + minutes * 60 + seconds;
  value = glo::TimeSpan_t(negative ? -total : total);
}

XercesString_t durationConverter_t::DataToText(const glo::TimeSpan_t& value) {
  char number[64];
  std::snprintf(number, sizeof(number), "%.3f", std::fabs(value.Seconds()));
  std::string out = value.Seconds() < 0 ? "-PT" : "PT";
  out += number;
  out += 'S';
  return XercesString_t(out.begin(), out.end());
}

std::string NString(const XercesString_t& value, win::Encoding_t encoding) {
  return glo::string(XercesToWide(value), encoding);
}

}  // namespace xml
