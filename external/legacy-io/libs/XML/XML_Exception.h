#pragma once
// The XML layer's exceptions, into which every failure of the parser (Xerces-C) is turned, and
// the conversions between the library's wide strings and the parser's 16-bit strings.

#include "GLO/GLO_Exception.h"

#include <cstdint>
#include <optional>
#include <string>

namespace xercesc_3_2 {
class DOMException;
class DOMLSException;
class XMLException;
class SAXException;
}  // namespace xercesc_3_2

namespace xml {

// The parser's text: 16-bit units (XMLCh).
using XercesString_t = std::u16string;

class Exception_t : public glo::Exception_t {
 public:
  Exception_t(const char* file, uint16_t line, const std::wstring& message) : glo::Exception_t(file, line, message) {}
};

// The parser reported an error in a document, or a document could not be made.
class ParseException_t : public Exception_t {
 public:
  using Exception_t::Exception_t;
};

class DomException_t : public Exception_t {
 public:
  DomException_t(const char* file, uint16_t line, const std::wstring& message, int32_t code)
      : Exception_t(file, line, message), mCode(code) {}
  int32_t Code() const { return mCode; }

 private:
  int32_t mCode;
};

class DomLSException_t : public DomException_t {
 public:
  using DomException_t::DomException_t;
};

class SaxException_t : public Exception_t {
 public:
  using Exception_t::Exception_t;
};

// Each builds the message of the parser's exception and throws the matching exception above.
[[noreturn]] void ConvertDomException(const xercesc_3_2::DOMException& e, const std::wstring& documentName);
[[noreturn]] void ConvertDomLSException(const xercesc_3_2::DOMLSException& e, const std::wstring& handlerText);
[[noreturn]] void ConvertXmlException(const xercesc_3_2::XMLException& e, const std::wstring& documentName);
[[noreturn]] void ConvertSaxException(const xercesc_3_2::SAXException& e, const std::wstring& documentName);

// Characters beyond U+FFFF travel as surrogate pairs: WideToXerces writes the pair, and
// XercesToWide joins a pair into one character (a lone surrogate stays a character of its own).
// Both stop at the first zero.
std::wstring XercesToWide(const char16_t* text);
std::wstring XercesToWide(const XercesString_t& text);
XercesString_t WideToXerces(const wchar_t* text);
XercesString_t WideToXerces(const std::wstring& text);

// A parser text that may be missing (namespace URIs, prefixes): a known empty text is not the
// same as an unknown one.
class OptXercesString_t {
 public:
  OptXercesString_t() = default;
  explicit OptXercesString_t(const char16_t* text) {
    if (text) mValue = XercesString_t(text);
  }
  explicit OptXercesString_t(const XercesString_t& text) : mValue(text) {}
  bool IsKnown() const { return mValue.has_value(); }
  // Raises glo::Assert_t when unknown.
  const XercesString_t& Value() const;
  bool operator==(const OptXercesString_t& other) const = default;

 private:
  std::optional<XercesString_t> mValue;
};

// "prefix:local", or the local name alone when the prefix is unknown.
XercesString_t QualifiedName(const OptXercesString_t& prefix, const XercesString_t& localName);

}  // namespace xml
