#pragma once
// Writing XML: a document is serialized as UTF-8 without byte-order mark, pretty printed, to a
// local file. The file is written under a temporary name beside it and renamed when the whole
// document is out, so a failed write never leaves a half file under the real name. While the
// bindings write a document, a schema-location set collects the schema of every namespace met;
// it becomes the root element's xsi:schemaLocation (namespaces in ascending order) and
// xsi:noNamespaceSchemaLocation.

#include "GLO/GLO_Base.h"
#include "XML/XML_Dom.h"
#include "XML/XML_Exception.h"
#include "XML/XML_Lib.h"

#include <map>
#include <memory>
#include <string>

namespace xercesc_3_2 {
class DOMLSOutput;
class MemBufFormatTarget;
class DOMLSSerializer;
class XMLFormatTarget;
}  // namespace xercesc_3_2

namespace xml {

class DomErrorHandler_t;

class OStream_t : public glo::NonCopyable_t {
 public:
  virtual ~OStream_t() = default;
  virtual xercesc::XMLFormatTarget& OutputTarget() = 0;
  // Writes bytes of document text as they stand (UTF-8, already escaped).
  void WriteBytes(const char* bytes, size_t count);
  // Called once the whole document is out.
  virtual void Commit() {}

 protected:
  Lib_t mLib;
};

class OFileStream_t : public OStream_t {
 public:
  // Opens a temporary file beside the path at once (xml::Exception_t when it cannot be made).
  explicit OFileStream_t(const std::wstring& path);
  // Without a commit the temporary file is removed and the path left as it was.
  ~OFileStream_t() override;
  xercesc::XMLFormatTarget& OutputTarget() override;
  // Finishes the file and moves it to the path.
  void Commit() override;

 private:
  std::string mPath;
  std::string mTemporary;
  std::unique_ptr<xercesc::XMLFormatTarget> mTarget;
};

// A document written into memory.
class OStringStream_t : public OStream_t {
 public:
  OStringStream_t();
  ~OStringStream_t() override;
  xercesc::XMLFormatTarget& OutputTarget() override;
  // What has been written so far.
  std::string Bytes() const;

 private:
  std::unique_ptr<xercesc::MemBufFormatTarget> mTarget;
};

class Writer_t : public glo::NonCopyable_t {
 public:
  Writer_t();
  ~Writer_t();
  // Serializes the document to the stream and commits it; an error the serializer reports
  // raises xml::Exception_t with its text, and the stream is not committed.
  void Write(OStream_t& stream, const DomDocument_t& document) const;

 private:
  Lib_t mLib;
  std::unique_ptr<DomErrorHandler_t> mErrorHandler;
  xercesc::DOMLSSerializer* mSerializer = nullptr;
  xercesc::DOMLSOutput* mOutput = nullptr;
};

struct SchemaLocations_t {
  std::map<std::wstring, std::wstring> locations;
  std::wstring noNamespaceLocation;

  // An unknown location records nothing; an unknown namespace sets the no-namespace location.
  void Add(const OptXercesString_t& ns, const OptXercesString_t& location);
  // xmlns:xsi, xsi:schemaLocation and xsi:noNamespaceSchemaLocation as the set needs them; the
  // element must not have them yet (glo::Assert_t).
  void AddLocationsToElement(DomElement_t& element) const;
};

}  // namespace xml
