#include "FDB/FDB_Utilities.h"

#include "FDB/FDB_Clock.h"
#include "GLO/GLO_Exception.h"
#include "GLO/GLO_String.h"

#include <cwctype>

namespace fdb {

uint16_t DataVersion() { return 114; }

uint16_t GetProductId(const std::wstring& partNumber, bool useA) {
  const size_t letter = partNumber.find(useA ? L'A' : L'B');
  size_t at = letter == std::wstring::npos ? 0 : letter + 1;
  const size_t end = std::min(partNumber.find(L'-', at), partNumber.size());
  while (at < end && std::iswspace(wint_t(partNumber[at]))) ++at;
  uint32_t value = 0;
  size_t digits = 0;
  for (; at < end && partNumber[at] >= L'0' && partNumber[at] <= L'9'; ++at, ++digits) {
    value = value * 10 + uint32_t(partNumber[at] - L'0');
    if (value > 0xFFFF) break;
  }
  if (digits == 0 || value > 0xFFFF)
    throw glo::OutOfRange_t(__FILE__, __LINE__, L"No product id in the part number \"" + partNumber + L"\"");
  return uint16_t(value);
}

std::wstring ConvertXmlLineFeeds(const xml::SchemaBuiltIn_t<xml::stringConverter_t>& text) {
  std::wstring out = text.Value();
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != L'\n' || i < 2 || out[i - 1] == L'\r') continue;
    out.insert(i, 1, L'\r');
    ++i;
  }
  return out;
}

doc::Output_t& operator<<(doc::Output_t& out, const glo::Optional_t<glo::Time_t>& time) {
  doc::WriteOptional(out, time, Now());
  return out;
}

}  // namespace fdb
