#pragma once
// Converters between the texts of XML Schema built-in types and the library's values: TextToData
// reads a text (the parser's 16-bit string), DataToText writes one.
//
// Document data never trips an internal check: a date-time or duration part that is not a
// number, and a duration without "P", raise xml::ParseException_t; a byte or unsigned byte out
// of its range, and bad base64 text, raise xml::Exception_t.

#include "GLO/GLO_Time.h"
#include "WIN/WIN_Encoding.h"
#include "XML/XML_Exception.h"

#include <cstdint>
#include <string>
#include <vector>

namespace xml {

using Bytes_t = std::vector<uint8_t>;

struct hexBinaryConverter_t {
  // Pairs of hexadecimal digits (an odd last digit alone); a pair that is not a number gives 0.
  static void TextToData(const XercesString_t& text, Bytes_t& value);
  // Two lower-case digits per byte.
  static XercesString_t DataToText(const Bytes_t& value);
};

struct base64BinaryConverter_t {
  // White space is skipped anywhere; a text that ends inside a group or holds another character
  // raises xml::Exception_t (the bytes decoded before stay in the list).
  static void TextToData(const XercesString_t& text, Bytes_t& value);
  // RFC 4648; CR LF after every 76 characters of full groups.
  static XercesString_t DataToText(const Bytes_t& value);
};

struct byteConverter_t {
  static void TextToData(const XercesString_t& text, int8_t& value);
  static XercesString_t DataToText(int8_t value);
};

struct unsignedByteConverter_t {
  using Data_t = uint8_t;
  static void TextToData(const XercesString_t& text, uint8_t& value);
  static XercesString_t DataToText(uint8_t value);
};

struct dateTimeConverter_t {
  using Data_t = glo::Time_t;
  // "YYYY-MM-DD" (noon UTC) or "YYYY-MM-DDThh:mm:ss[.fff][Z|+hh:mm|-hh:mm]"; a fraction is
  // dropped, the zone's offset subtracted; a time before 1970 becomes 1970-01-01T00:00:00Z.
  static void TextToData(const XercesString_t& text, glo::Time_t& value);
  // "YYYY-MM-DDThh:mm:ssZ".
  static XercesString_t DataToText(const glo::Time_t& value);
  // One unsigned 16-bit decimal number; raises xml::ParseException_t when none can be read.
  static uint16_t GetNumber(const std::wstring& text);
};

struct durationConverter_t {
  // "[-]P[nY][nM][nD][T[nH][nM][n.nS]]": years and months add nothing.
  static void TextToData(const XercesString_t& text, glo::TimeSpan_t& value);
  // "[-]PT<seconds with three decimals>S".
  static XercesString_t DataToText(const glo::TimeSpan_t& value);
  static uint16_t GetNumber(const std::wstring& text);
  static double GetDecimalNumber(const std::wstring& text);
};

// The value's text as a narrow string in the encoding.
std::string NString(const XercesString_t& value, win::Encoding_t encoding);

}  // namespace xml
