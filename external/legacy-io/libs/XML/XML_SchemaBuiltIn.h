#pragma once
// The simple values of the schema bindings: one converter per XML Schema built-in type (text to
// value and back) and SchemaBuiltIn_t, the value class over a converter that reads itself from
// an element or attribute node and writes itself as an element with one text node or as an
// attribute.
//
// Numbers and flags are read leniently (a wide string stream; text that is no number gives 0,
// text other than "true" and "1" gives false): documents are validated against their schemas
// before they are bound, so the lenient reading only matters for documents read without one.
// A node without content leaves the value as built: the empty string, 0, false, or the current
// time for a date-time.

#include "XML/XML_Converters.h"
#include "XML/XML_Dom.h"
#include "XML/XML_Exception.h"

#include <cstdint>
#include <string>

namespace xercesc_3_2 {
class DOMException;
}  // namespace xercesc_3_2

namespace xml {

class IStream_t;
class Node_t;

struct stringConverter_t {
  using Data_t = std::wstring;
  // Characters beyond U+FFFF arrive as surrogate pairs and become one character.
  static void TextToData(const XercesString_t& text, std::wstring& value);
  static XercesString_t DataToText(const std::wstring& value);
};

struct booleanConverter_t {
  using Data_t = bool;
  // True for exactly "true" or "1"; anything else is false (nothing trimmed, case counts).
  static void TextToData(const XercesString_t& text, bool& value);
  // "true" or "false".
  static XercesString_t DataToText(const bool& value);
};

struct decimalConverter_t {
  using Data_t = double;
  static void TextToData(const XercesString_t& text, double& value);
  // Fixed notation with seven digits after the point: 2.5 is "2.5000000".
  static XercesString_t DataToText(const double& value);
};

struct floatConverter_t {
  using Data_t = float;
  static void TextToData(const XercesString_t& text, float& value);
  // As decimalConverter_t.
  static XercesString_t DataToText(const float& value);
};

struct unsignedShortConverter_t {
  using Data_t = uint16_t;
  static void TextToData(const XercesString_t& text, uint16_t& value);
  static XercesString_t DataToText(const uint16_t& value);
};

struct unsignedIntConverter_t {
  using Data_t = uint32_t;
  static void TextToData(const XercesString_t& text, uint32_t& value);
  static XercesString_t DataToText(const uint32_t& value);
};

// An unsignedInt whose value, when built by the program, must not be 0.
struct positiveIntegerConverter_t : unsignedIntConverter_t {
  // 0 raises glo::OutOfRange_t.
  static void CheckData(uint32_t& value);
};

class SchemaBuiltInBase_t {
 public:
  virtual ~SchemaBuiltInBase_t() = default;
  // Raises the XML layer's DOM exception for the parser's.
  [[noreturn]] static void ConvertException(const xercesc::DOMException& e);

 protected:
  // The text of a value node: false when the node has no content. A missing node, and an
  // element whose first child is neither text nor CDATA, raise glo::Assert_t.
  static bool NodeText(const Node_t* node, XercesString_t& text);
  static void AttachText(DomElement_t& parent, const std::wstring& name, const XercesString_t& text);
  static void MakeAttribute(DomElement_t& element, const std::wstring& name, const XercesString_t& text);
};

template <typename Converter>
class SchemaBuiltIn_t : public SchemaBuiltInBase_t {
 public:
  using Converter_t = Converter;
  using Data_t = typename Converter::Data_t;

  SchemaBuiltIn_t() = default;
  SchemaBuiltIn_t(const Data_t& value) : mValue(value) {}  // NOLINT: a value is its own simple type
  // A constant from its text (bounds, enumeration literals, type names).
  explicit SchemaBuiltIn_t(const wchar_t* text) { Converter::TextToData(WideToXerces(text), mValue); }
  // Reads an element's text or an attribute's value.
  SchemaBuiltIn_t(const Node_t* node, const IStream_t&) {
    // One text per thread, kept with its room: a track's values are read without taking memory
    // for each (converters read no nodes themselves). A long text's room is not kept.
    static thread_local XercesString_t text;
    if (NodeText(node, text)) Converter::TextToData(text, mValue);
    if (text.capacity() > 4096) XercesString_t().swap(text);
  }
  SchemaBuiltIn_t(const SchemaBuiltIn_t&) = default;
  SchemaBuiltIn_t& operator=(const SchemaBuiltIn_t&) = default;
  // Moved, so that lists of bindings grow without copying their texts.
  SchemaBuiltIn_t(SchemaBuiltIn_t&&) noexcept = default;
  SchemaBuiltIn_t& operator=(SchemaBuiltIn_t&&) noexcept = default;
  ~SchemaBuiltIn_t() override = default;

  const Data_t& Value() const { return mValue; }
  void Value(const Data_t& value) { mValue = value; }
  bool LessThan(const SchemaBuiltIn_t& other) const { return mValue < other.mValue; }
  bool operator==(const SchemaBuiltIn_t& other) const { return mValue == other.mValue; }

  // The value as the element `name`, last child of `parent`, in the parent's namespace.
  virtual void AttachNodeTree(DomElement_t& parent, const std::wstring& name) const {
    AttachText(parent, name, Converter::DataToText(mValue));
  }
  // The value as the attribute `name` of `element`; an "xsi:" name also declares the instance
  // namespace on the document's root element.
  virtual void MakeAttributeNode(DomElement_t& element, const std::wstring& name) const {
    MakeAttribute(element, name, Converter::DataToText(mValue));
  }
  virtual void AttachChildNodes(DomElement_t&) const {}

 private:
  Data_t mValue{};
};

}  // namespace xml
