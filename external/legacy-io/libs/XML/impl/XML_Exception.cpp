#include "XML/XML_Exception.h"

#include "GLO/GLO_Assert.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/dom/DOMImplementation.hpp>
#include <xercesc/dom/DOMLSException.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/XMLException.hpp>

namespace xml {

namespace {

// The parser's text for a DOM exception code; empty when it has none.
std::wstring codeText(short code) {
  XMLCh buffer[2048] = {};
  if (!xercesc::DOMImplementation::loadDOMExceptionMsg(code, buffer, 2047)) return {};
  return XercesToWide(buffer);
}

}  // namespace

void ConvertDomException(const xercesc::DOMException& e, const std::wstring& documentName) {
  std::wstring message;
  if (!documentName.empty()) message += L"Dom Error in document: '" + documentName + L"'\n";
  message += L"Dom Exception code is: " + std::to_wstring(int(e.code));
  const std::wstring text = codeText(e.code);
  if (!text.empty()) message += L"\nDom Exception Message is: " + text;
  throw DomException_t(__FILE__, __LINE__, message, int32_t(e.code));
}

void ConvertDomLSException(const xercesc::DOMLSException& e, const std::wstring& handlerText) {
  std::wstring message = L"DomLSException code is: " + std::to_wstring(int(e.code));
  const std::wstring text = codeText(e.code);
  if (!text.empty()) message += L"\nDomLSException Exception Message is: " + text;
  if (!handlerText.empty()) message += L"DomLSException info from error handler: '" + handlerText + L"'\n";
  throw DomLSException_t(__FILE__, __LINE__, message, int32_t(e.code));
}

void ConvertXmlException(const xercesc::XMLException& e, const std::wstring& documentName) {
  std::wstring message;
  if (!documentName.empty()) message += L"Error in document: '" + documentName + L"'\n";
  if (e.getMessage()) message += L"Exception message is: " + XercesToWide(e.getMessage());
  throw Exception_t(__FILE__, __LINE__, message);
}

void ConvertSaxException(const xercesc::SAXException& e, const std::wstring& documentName) {
  std::wstring message;
  if (!documentName.empty()) message += L"Sax Error in document: '" + documentName + L"'\n";
  message += L"Sax Exception message is: " + XercesToWide(e.getMessage());
  throw SaxException_t(__FILE__, __LINE__, message);
}

std::wstring XercesToWide(const char16_t* text) {
  std::wstring out;
  if (!text) return out;
  for (const char16_t* p = text; *p; ++p) {
    const char32_t unit = *p;
    if (unit >= 0xD800 && unit <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
      out += wchar_t(0x10000 + ((unit - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00));
      ++p;
    } else {
      out += wchar_t(unit);
    }
  }
  return out;
}

std::wstring XercesToWide(const XercesString_t& text) { return XercesToWide(text.c_str()); }

XercesString_t WideToXerces(const wchar_t* text) {
  XercesString_t out;
  if (!text) return out;
  for (const wchar_t* p = text; *p; ++p) {
    const auto c = char32_t(*p);
    if (c > 0xFFFF && c <= 0x10FFFF) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else if (c > 0x10FFFF) {
      out += u'\uFFFD';  // no such character: the replacement character, never a zero unit
    } else {
      out += char16_t(c);
    }
  }
  return out;
}

XercesString_t WideToXerces(const std::wstring& text) { return WideToXerces(text.c_str()); }

const XercesString_t& OptXercesString_t::Value() const {
  glo::Assert(mValue.has_value(), __FILE__, __LINE__);
  return *mValue;
}

XercesString_t QualifiedName(const OptXercesString_t& prefix, const XercesString_t& localName) {
  if (!prefix.IsKnown()) return localName;
  return prefix.Value() + u":" + localName;
}

}  // namespace xml
