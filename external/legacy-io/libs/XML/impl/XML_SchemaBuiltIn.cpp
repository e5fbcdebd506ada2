#include "XML/XML_SchemaBuiltIn.h"

#include "GLO/GLO_Assert.h"
#include "XML/XML_Tree.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <locale>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <xercesc/dom/DOM.hpp>

namespace xml {

namespace {

// Where the bindings' value failures are reported.
constexpr const char* kBuiltInFile = "../XML/XML_SchemaBuiltin";
constexpr unsigned kMissingNodeLine = 51;
constexpr unsigned kNotTextLine = 56;
constexpr const char* kConvertersFile = "../XML/XML_TypeConverters";
constexpr unsigned kNotPositiveLine = 694;

const std::wstring kInstanceNamespace = L"http://www.w3.org/2001/XMLSchema-instance";

// A plain number ("-12.5", "140"; digits only for unsigned types, few enough that it cannot
// overflow) read at once: what the stream below gives for it, without a stream. False for any
// other text.
template <typename T>
bool plainNumber(const XercesString_t& text, T& value) {
  const size_t size = text.size();
  if (size == 0 || size > 40) return false;
  char bytes[41];
  size_t digits = 0, points = 0;
  for (size_t i = 0; i < size; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') ++digits;
    else if (c == u'.' && std::is_floating_point_v<T> && points == 0 && digits > 0 && i + 1 < size) ++points;
    else if (c == u'-' && std::is_floating_point_v<T> && i == 0 && size > 1) {
    } else return false;
    bytes[i] = char(c);
  }
  if constexpr (std::is_floating_point_v<T>) {
    if (text[size - 1] == u'.') return false;
    const auto [end, error] = std::from_chars(bytes, bytes + size, value);
    return error == std::errc() && end == bytes + size;
  } else {
    if (digits > std::numeric_limits<T>::digits10) return false;
    uint64_t number = 0;
    for (size_t i = 0; i < size; ++i) number = number * 10 + uint64_t(bytes[i] - '0');
    value = T(number);
    return true;
  }
}

// The number at the start of the text, with a wide string stream's rules; the stream's state is
// not looked at (no number leaves 0).
template <typename T>
void extract(const XercesString_t& text, T& value) {
  if (plainNumber(text, value)) return;
  std::wistringstream in(XercesToWide(text));
  in.imbue(std::locale::classic());
  value = T();
  in >> value;
}

template <typename T>
XercesString_t fixed(T value) {
  std::wostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed, std::ios::floatfield);
  out.precision(7);
  out << value;
  return WideToXerces(out.str());
}

template <typename T>
XercesString_t decimal(T value) {
  return WideToXerces(std::to_wstring(value));
}

}  // namespace

void stringConverter_t::TextToData(const XercesString_t& text, std::wstring& value) { value = XercesToWide(text); }
XercesString_t stringConverter_t::DataToText(const std::wstring& value) { return WideToXerces(value); }

void booleanConverter_t::TextToData(const XercesString_t& text, bool& value) {
  value = text == u"true" || text == u"1";
}
XercesString_t booleanConverter_t::DataToText(const bool& value) { return value ? u"true" : u"false"; }

void decimalConverter_t::TextToData(const XercesString_t& text, double& value) { extract(text, value); }
XercesString_t decimalConverter_t::DataToText(const double& value) { return fixed(value); }

void floatConverter_t::TextToData(const XercesString_t& text, float& value) { extract(text, value); }
XercesString_t floatConverter_t::DataToText(const float& value) { return fixed(value); }

void unsignedShortConverter_t::TextToData(const XercesString_t& text, uint16_t& value) { extract(text, value); }
XercesString_t unsignedShortConverter_t::DataToText(const uint16_t& value) { return decimal(unsigned(value)); }

void unsignedIntConverter_t::TextToData(const XercesString_t& text, uint32_t& value) { extract(text, value); }
XercesString_t unsignedIntConverter_t::DataToText(const uint32_t& value) { return decimal(value); }

void positiveIntegerConverter_t::CheckData(uint32_t& value) {
  if (value == 0) throw glo::OutOfRange_t(kConvertersFile, kNotPositiveLine);
}

void SchemaBuiltInBase_t::ConvertException(const xercesc::DOMException& e) { ConvertDomException(e, L""); }

bool SchemaBuiltInBase_t::NodeText(const Node_t* node, XercesString_t& text) {
  glo::Assert(node != nullptr, kBuiltInFile, kMissingNodeLine);
  // An attribute's value is its one text child.
  if (node->Kind() == Node_t::Kind_t::eAttribute) {
    if (!*node->Text()) return false;
    text = node->Text();
    return true;
  }
  const Node_t::Content_t first = node->FirstContent();
  if (first == Node_t::Content_t::eNone) return false;
  glo::Assert(first == Node_t::Content_t::eText || first == Node_t::Content_t::eCData, kBuiltInFile, kNotTextLine);
  text = node->Text();
  return true;
}

void SchemaBuiltInBase_t::AttachText(DomElement_t& parent, const std::wstring& name, const XercesString_t& text) {
  try {
    DomDocument_t document(parent);
    DomElement_t element = document.CreateElementNS(parent.Namespace(), parent.Prefix(), WideToXerces(name));
    // The text ends at a zero unit, as the parser's strings do.
    element.AppendChild(document.CreateTextNode(XercesString_t(text.c_str())));
    parent.AppendChild(element);
  } catch (const xercesc::DOMException& e) {
    ConvertException(e);
  }
}

void SchemaBuiltInBase_t::MakeAttribute(DomElement_t& element, const std::wstring& name, const XercesString_t& text) {
  try {
    element.SetAttribute(WideToXerces(name), XercesString_t(text.c_str()));
    if (name.rfind(L"xsi:", 0) == 0)
      DomDocument_t(element).RootElement().AddAttribute(L"xmlns:xsi", kInstanceNamespace);
  } catch (const xercesc::DOMException& e) {
    ConvertException(e);
  }
}

}  // namespace xml
