#pragma once
// The inputs of TCX documents. Every TCX document is read through one of these: a document
// larger than gcMaxDocumentBytes is refused before it is parsed, a DOCTYPE declaration is
// refused by the parser, external entities read as empty text and schemas come only from the
// program's resources (XML/XML_Parser.h). Failures raise xml::Exception_t.

#include "XML/XML_Parser.h"

#include <cstdint>
#include <string>

namespace tcx {

// The largest TCX document read: the XML layer's own cap. A track of a million one-second
// points with every sensor takes about 440 MB, and its points are bound as they are read.
inline constexpr uint64_t gcMaxDocumentBytes = xml::gcMaxDocumentBytes;

class IFileStream_t : public xml::IFileStream_t {
 public:
  IFileStream_t(const std::wstring& path, const xml::NamespaceTable_t& table);
};

class IStringStream_t : public xml::IStringStream_t {
 public:
  IStringStream_t(const std::string& bytes, const xml::NamespaceTable_t& table);
};

}  // namespace tcx
