#include "XML/XML_Writer.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_Misc.h"
#include "XML/impl/XML_ErrorHandler.h"

#include <cstdio>
#include <unistd.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

namespace xml {

// ---- OStream_t

void OStream_t::WriteBytes(const char* bytes, size_t count) {
  try {
    OutputTarget().writeChars(reinterpret_cast<const XMLByte*>(bytes), count, nullptr);
  } catch (const xercesc::XMLException& e) {
    ConvertXmlException(e, L"");
  }
}

// ---- OFileStream_t

OFileStream_t::OFileStream_t(const std::wstring& path) : mPath(glo::string(path, win::Utf8Encoding())) {
  mTemporary = mPath + "." + win::CreateGUID() + ".tmp";
  try {
    const XercesString_t name = WideToXerces(glo::wstring(mTemporary, win::Utf8Encoding()));
    mTarget.reset(new xercesc::LocalFileFormatTarget(name.c_str(), xercesc::XMLPlatformUtils::fgMemoryManager));
  } catch (const xercesc::XMLException& e) {
    ConvertXmlException(e, L"");
  }
}

OFileStream_t::~OFileStream_t() {
  if (!mTarget) return;
  try {
    mTarget.reset();
  } catch (...) {}
  ::unlink(mTemporary.c_str());
}

xercesc::XMLFormatTarget& OFileStream_t::OutputTarget() {
  glo::Assert(mTarget != nullptr, __FILE__, __LINE__);
  return *mTarget;
}

void OFileStream_t::Commit() {
  glo::Assert(mTarget != nullptr, __FILE__, __LINE__);
  try {
    mTarget->flush();
    mTarget.reset();  // closes the file
  } catch (const xercesc::XMLException& e) {
    mTarget.reset();
    ::unlink(mTemporary.c_str());
    ConvertXmlException(e, L"");
  }
  if (std::rename(mTemporary.c_str(), mPath.c_str()) != 0) {
    ::unlink(mTemporary.c_str());
    throw Exception_t(__FILE__, __LINE__, L"Cannot write " + glo::wstring(mPath, win::Utf8Encoding()));
  }
}

// ---- OStringStream_t

OStringStream_t::OStringStream_t()
    : mTarget(std::make_unique<xercesc::MemBufFormatTarget>(1023, xercesc::XMLPlatformUtils::fgMemoryManager)) {}

OStringStream_t::~OStringStream_t() = default;

xercesc::XMLFormatTarget& OStringStream_t::OutputTarget() { return *mTarget; }

std::string OStringStream_t::Bytes() const {
  return std::string(reinterpret_cast<const char*>(mTarget->getRawBuffer()), mTarget->getLen());
}

// ---- Writer_t

Writer_t::Writer_t() : mErrorHandler(std::make_unique<DomErrorHandler_t>()) {
  try {
    static const XMLCh ls[] = {u'L', u'S', 0};
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(ls);
    if (!implementation) throw Exception_t(__FILE__, __LINE__, L"Dom LS API not supported");
    mSerializer = implementation->createLSSerializer(xercesc::XMLPlatformUtils::fgMemoryManager);
    glo::Assert(mSerializer != nullptr, __FILE__, __LINE__);
    xercesc::DOMConfiguration* config = mSerializer->getDomConfig();
    config->setParameter(xercesc::XMLUni::fgDOMErrorHandler,
                         static_cast<xercesc::DOMErrorHandler*>(mErrorHandler.get()));
    const std::pair<const XMLCh*, bool> settings[] = {
        {xercesc::XMLUni::fgDOMWRTSplitCdataSections, false},
        {xercesc::XMLUni::fgDOMWRTDiscardDefaultContent, false},
        {xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true},
        {xercesc::XMLUni::fgDOMWRTBOM, false},
    };
    for (const auto& [name, value] : settings)
      if (config->canSetParameter(name, value)) config->setParameter(name, value);
    mOutput = implementation->createLSOutput(xercesc::XMLPlatformUtils::fgMemoryManager);
    glo::Assert(mOutput != nullptr, __FILE__, __LINE__);
    mOutput->setEncoding(xercesc::XMLUni::fgUTF8EncodingString);
  } catch (const xercesc::DOMException& e) {
    if (mSerializer) mSerializer->release();
    if (mOutput) mOutput->release();
    mSerializer = nullptr;
    mOutput = nullptr;
    ConvertDomException(e, L"");
  }
}

Writer_t::~Writer_t() {
  if (mSerializer) mSerializer->release();
  if (mOutput) mOutput->release();
}

void Writer_t::Write(OStream_t& stream, const DomDocument_t& document) const {
  glo::Assert(mSerializer != nullptr && mOutput != nullptr, __FILE__, __LINE__);
  xercesc::DOMDocument* node = document.Get();
  mErrorHandler->seen = false;
  mErrorHandler->text.clear();
  bool written = false;
  try {
    mOutput->setByteStream(&stream.OutputTarget());
    written = mSerializer->write(node, mOutput);
  } catch (const xercesc::XMLException& e) {
    ConvertXmlException(e, L"");
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
  if (!written || mErrorHandler->seen)
    throw Exception_t(
        __FILE__, __LINE__,
        mErrorHandler->text.empty() ? std::wstring(L"The document could not be written") : mErrorHandler->text);
  stream.Commit();
}

// ---- SchemaLocations_t

namespace {
// Where a second schema-location attribute is reported.
constexpr const char* kSchemaLocationsFile = "external/legacy-io/libs/XML/impl/XML_SchemaLocations";
}  // namespace

void SchemaLocations_t::Add(const OptXercesString_t& ns, const OptXercesString_t& location) {
  if (!location.IsKnown()) return;
  if (ns.IsKnown()) locations[XercesToWide(ns.Value())] = XercesToWide(location.Value());
  else noNamespaceLocation = XercesToWide(location.Value());
}

void SchemaLocations_t::AddLocationsToElement(DomElement_t& element) const {
  static const std::wstring kInstance = L"http://www.w3.org/2001/XMLSchema-instance";
  std::wstring text;
  for (const auto& [ns, location] : locations) {
    if (!text.empty()) text += L" ";
    text += ns + L" " + location;
  }
  if (!text.empty()) {
    element.AddAttribute(L"xmlns:xsi", kInstance);
    glo::Assert(!element.HasAttributeWithName(L"xsi:schemaLocation"), kSchemaLocationsFile, 77);
    element.AddAttribute(L"xsi:schemaLocation", text);
  }
  if (!noNamespaceLocation.empty()) {
    element.AddAttribute(L"xmlns:xsi", kInstance);
    glo::Assert(!element.HasAttributeWithName(L"xsi:noNamespaceSchemaLocation"), kSchemaLocationsFile, 86);
    element.AddAttribute(L"xsi:noNamespaceSchemaLocation", noNamespaceLocation);
  }
}

}  // namespace xml
