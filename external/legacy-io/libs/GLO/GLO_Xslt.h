#pragma once
// XSLT transforms of XML files. The transform runs xsltproc as a child process (an argument list,
// never a shell; --nonet --nowrite --nomkdir); when that fails, libxslt in this process, which
// loads nothing from the network, no DTD and no external entity, and may not write files.
// Parameter values always arrive as strings (--stringparam, or quoted by libxslt; a value holding
// both kinds of quotes, which --stringparam refuses, as concat() of quoted literal pieces): a
// value is never read as an XPath expression. Style sheets come only from resources or local files.

#include "GLO/GLO_Exception.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace glo {

class XsltException_t : public Exception_t {
 public:
  XsltException_t(const std::wstring& message, const char* file, uint16_t line) : Exception_t(file, line, message) {}
};

class XsltOutOfMemoryException_t : public XsltException_t {
 public:
  using XsltException_t::XsltException_t;
};

// From a style sheet at a local path or file URL, with string parameters.
void TransformXmlFile(const std::wstring& input, const std::wstring& output, const std::wstring& styleSheetUrl,
                      const std::map<std::wstring, std::wstring>& parameters);
// From the application resource named by the pair's second text.
void TransformXmlFile(const std::wstring& input, const std::wstring& output,
                      const std::pair<std::wstring, std::wstring>& resource);
// In place.
void TransformXmlFile(const std::wstring& file, const std::pair<std::wstring, std::wstring>& resource);

}  // namespace glo

class GLOXmlTransformer {
 public:
  enum Result_t { eSuccess = 0, eReadOrTransformFailed = 1, eWriteFailed = 2, eOutOfMemory = 3 };
  using Parameters_t = std::vector<std::pair<std::string, std::string>>;  // in enumeration order, UTF-8

  // Never raises.
  static int transformXmlFile(const std::wstring& input, const std::wstring& output, const std::string& xslUtf8,
                              const Parameters_t* parameters);
  // The external processor ("xsltproc", looked up in PATH); tests point it elsewhere.
  static void setProcessor(const std::string& program);
};
