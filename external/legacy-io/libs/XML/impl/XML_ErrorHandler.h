#pragma once
// The error handler of the parser and the serializer: warnings are ignored; an error or fatal
// error is recorded with its place and message, and stops the work.

#include "XML/XML_Exception.h"

#include <string>
#include <xercesc/dom/DOMError.hpp>
#include <xercesc/dom/DOMErrorHandler.hpp>
#include <xercesc/dom/DOMLocator.hpp>

namespace xml {

class DomErrorHandler_t : public xercesc::DOMErrorHandler {
 public:
  bool handleError(const xercesc::DOMError& error) override {
    if (error.getSeverity() == xercesc::DOMError::DOM_SEVERITY_WARNING) return true;
    std::wstring details;
    const xercesc::DOMLocator* where = error.getLocation();
    if (where && where->getURI() && *where->getURI())
      details += L"\nFile Path: " + XercesToWide(where->getURI()) + L", line: " +
                 std::to_wstring(where->getLineNumber()) + L", char: " + std::to_wstring(where->getColumnNumber());
    if (error.getMessage() && *error.getMessage()) details += L"\nMessage: " + XercesToWide(error.getMessage());
    text =
        (error.getSeverity() == xercesc::DOMError::DOM_SEVERITY_FATAL_ERROR ? L"Fatal Error: " : L"Error: ") + details;
    seen = true;
    return false;
  }
  bool seen = false;
  std::wstring text;
};

}  // namespace xml
