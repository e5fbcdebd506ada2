#include "XML/XML_Parser.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Misc.h"
#include "XML/impl/XML_ErrorHandler.h"
#include "external/xml-limits/XmlLimits.h"

#include <cstring>
#include <sys/stat.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4DOMLSInput.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/BinMemInputStream.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

namespace xml {

namespace {

// Where the log line of a document that does not parse or validate says it was raised: the
// parser's name of this layer, as readers of the log know it.
constexpr const char* kParseErrorFile = "external/legacy-io/libs/XML/impl/XML_LSParser";
constexpr uint16_t kParseErrorLine = 254;

const XMLCh* z(const XercesString_t& text) { return text.c_str(); }

// An input with no content: an external entity reads as empty text (no stream at all would be a
// fatal "unable to open" error).
class EmptyInputSource_t : public xercesc::InputSource {
 public:
  explicit EmptyInputSource_t(xercesc::MemoryManager* memory) : xercesc::InputSource(memory) {}
  xercesc::BinInputStream* makeStream() const override {
    static const XMLByte kNothing[1] = {0};
    return new (getMemoryManager())
        xercesc::BinMemInputStream(kNothing, 0, xercesc::BinMemInputStream::BufOpt_Reference, getMemoryManager());
  }
};

xmllimits::Limits shapeLimits() {
  xmllimits::Limits limits;
  limits.elementsPerDocument = gcMaxElements;
  limits.attributesPerDocument = gcMaxAttributes;
  return limits;
}

// The bytes of an input as the parser reads them, counted: once the document passes a limit the
// stream ends, the parser stops with an error, and Parse reports the limit instead.
class CountedStream_t : public xercesc::BinInputStream {
 public:
  CountedStream_t(xercesc::BinInputStream* inner, xmllimits::Counter& counter) : mInner(inner), mCounter(counter) {}
  ~CountedStream_t() override { delete mInner; }
  XMLFilePos curPos() const override { return mInner->curPos(); }
  XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
    if (mCounter.exceeded()) return 0;
    const XMLSize_t read = mInner->readBytes(toFill, maxToRead);
    return mCounter.feed(reinterpret_cast<const char*>(toFill), read) ? read : 0;
  }
  const XMLCh* getContentType() const override { return mInner->getContentType(); }
  const XMLCh* getEncoding() const override { return mInner->getEncoding(); }

 private:
  xercesc::BinInputStream* mInner;
  xmllimits::Counter& mCounter;
};

// An input of the caller's whose stream is counted.
class CountedInputSource_t : public xercesc::InputSource {
 public:
  CountedInputSource_t(xercesc::DOMLSInput* input, xmllimits::Counter& counter)
      : xercesc::InputSource(xercesc::XMLPlatformUtils::fgMemoryManager),
        mInner(input, nullptr, false),
        mCounter(counter) {
    if (mInner.getSystemId()) setSystemId(mInner.getSystemId());
    if (mInner.getPublicId()) setPublicId(mInner.getPublicId());
    if (mInner.getEncoding()) setEncoding(mInner.getEncoding());
  }
  xercesc::BinInputStream* makeStream() const override {
    xercesc::BinInputStream* inner = mInner.makeStream();
    return inner ? new (getMemoryManager()) CountedStream_t(inner, mCounter) : nullptr;
  }

 private:
  xercesc::Wrapper4DOMLSInput mInner;
  xmllimits::Counter& mCounter;
};

}  // namespace

// Inputs (DOMLSInput) are not parser-memory objects: they are made with plain new and delete
// themselves in release().
class LSResourceResolver_t : public xercesc::DOMLSResourceResolver {
 public:
  // Whatever is asked for, the answer is empty: the parser reads nothing from outside.
  xercesc::DOMLSInput* resolveResource(const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh*, const XMLCh*) override {
    xercesc::MemoryManager* memory = xercesc::XMLPlatformUtils::fgMemoryManager;
    return new xercesc::Wrapper4InputSource(new (memory) EmptyInputSource_t(memory), true, memory);
  }
};

// ---- LSParser_t

LSParser_t::LSParser_t()
    : mErrorHandler(std::make_unique<DomErrorHandler_t>()),
      mResolver(std::make_unique<LSResourceResolver_t>()),
      mSecurity(std::make_unique<xercesc::SecurityManager>()) {
  try {
    static const XMLCh ls[] = {u'L', u'S', 0};
    xercesc::DOMImplementation* implementation = xercesc::DOMImplementationRegistry::getDOMImplementation(ls);
    if (!implementation) throw Exception_t(__FILE__, __LINE__, L"Dom LS API not supported");
    mParser = implementation->createLSParser(xercesc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr,
                                             xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
    glo::Assert(mParser != nullptr, __FILE__, __LINE__);
    xercesc::DOMConfiguration* config = mParser->getDomConfig();
    config->setParameter(xercesc::XMLUni::fgDOMErrorHandler,
                         static_cast<xercesc::DOMErrorHandler*>(mErrorHandler.get()));
    config->setParameter(xercesc::XMLUni::fgDOMResourceResolver,
                         static_cast<xercesc::DOMLSResourceResolver*>(mResolver.get()));
    config->setParameter(xercesc::XMLUni::fgDOMComments, false);
    config->setParameter(xercesc::XMLUni::fgXercesUserAdoptsDOMDocument, true);
    // Nothing from outside: no external DTD, no default entity resolution, no schema hints.
    mSecurity->setEntityExpansionLimit(gcEntityExpansionLimit);
    config->setParameter(xercesc::XMLUni::fgXercesSecurityManager, mSecurity.get());
    config->setParameter(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    config->setParameter(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    config->setParameter(xercesc::XMLUni::fgXercesLoadSchema, false);
  } catch (const xercesc::DOMException& e) {
    if (mParser) mParser->release();
    ConvertDomException(e, L"");
  } catch (const xercesc::OutOfMemoryException&) {
    if (mParser) mParser->release();
    throw Exception_t(__FILE__, __LINE__, L"No parser: the parser's memory is spent");
  }
}

LSParser_t::~LSParser_t() {
  if (mParser) mParser->release();
}

void LSParser_t::Reset() {
  try {
    mParser->resetDocumentPool();
  } catch (const xercesc::XMLException& e) {
    ConvertXmlException(e, L"");
  } catch (const xercesc::OutOfMemoryException&) {
    throw Exception_t(__FILE__, __LINE__, L"Parser not reset: the parser's memory is spent");
  }
}

void LSParser_t::ClearError() {
  mErrorHandler->seen = false;
  mErrorHandler->text.clear();
}

void LSParser_t::SetFeature(const XercesString_t& name, bool value) {
  try {
    mParser->getDomConfig()->setParameter(z(name), value);
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
}

void LSParser_t::SetProperty(const XercesString_t& name, void* value) {
  try {
    mParser->getDomConfig()->setParameter(z(name), value);
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
}

void LSParser_t::SetDoNamespaces(bool on) { SetFeature(xercesc::XMLUni::fgDOMNamespaces, on); }

void LSParser_t::SetValidationScheme(int scheme) {
  if (scheme == eValNever) SetFeature(xercesc::XMLUni::fgDOMValidate, false);
  else if (scheme == eValAlways) SetFeature(xercesc::XMLUni::fgDOMValidate, true);
  else if (scheme == eValAuto) SetFeature(xercesc::XMLUni::fgDOMValidateIfSchema, true);
}

NamespaceList_t::NamespaceList_t(std::initializer_list<Entry_t> entries) {
  for (const Entry_t& entry : entries) Add(entry.first, entry.second);
}

bool NamespaceList_t::Add(const XercesString_t& ns, const Location_t& location) {
  for (const Entry_t& entry : mEntries)
    if (entry.first == ns) return false;
  mEntries.emplace_back(ns, location);
  return true;
}

void LSParser_t::SetSchemaValidation(const NamespaceTable_t& table) {
  std::vector<NamespaceList_t::Entry_t> entries;
  entries.reserve(table.size());
  for (const auto& [ns, classes] : table) entries.emplace_back(ns, classes.schemaLocation);
  loadSchemas(entries);
}

void LSParser_t::SetSchemaValidation(const NamespaceList_t& list) { loadSchemas(list.Entries()); }

void LSParser_t::loadSchemas(const std::vector<NamespaceList_t::Entry_t>& entries) {
  SetValidationScheme(eValAlways);
  SetFeature(xercesc::XMLUni::fgXercesSchema, true);
  SetFeature(xercesc::XMLUni::fgXercesSchemaFullChecking, true);
  SetFeature(xercesc::XMLUni::fgDOMElementContentWhitespace, false);
  SetFeature(xercesc::XMLUni::fgXercesUseCachedGrammarInParse, true);
  SetFeature(xercesc::XMLUni::fgXercesCacheGrammarFromParse, true);
  SetFeature(xercesc::XMLUni::fgDOMDatatypeNormalization, true);
  try {
    mParser->resetCachedGrammarPool();
    for (const auto& [ns, location] : entries) {
      const IResourceStream_t schema(location);
      ClearError();
      const xercesc::Grammar* grammar =
          mParser->loadGrammar(schema.InputSource(), xercesc::Grammar::SchemaGrammarType, true);
      if (!grammar || mErrorHandler->seen) {
        const std::wstring text = mErrorHandler->text;
        ClearError();
        throw Exception_t(__FILE__, __LINE__, L"Schema not loaded: " + text);
      }
      if (ns.empty()) {
        static const XMLCh empty[] = {0};
        mParser->getDomConfig()->setParameter(xercesc::XMLUni::fgXercesSchemaExternalNoNameSpaceSchemaLocation,
                                              const_cast<XMLCh*>(empty));
      }
    }
  } catch (const xercesc::XMLException& e) {
    ConvertXmlException(e, L"");
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  } catch (const xercesc::SAXException& e) {
    ConvertSaxException(e, L"");
  } catch (const xercesc::OutOfMemoryException&) {
    throw Exception_t(__FILE__, __LINE__, L"Schema not loaded: it needs more memory than the parser may take");
  }
}

xercesc::DOMDocument* LSParser_t::Parse(xercesc::DOMLSInput* input) {
  xercesc::DOMDocument* document = nullptr;
  xmllimits::Counter counter(shapeLimits());
  const auto refuseShape = [&] {
    if (!counter.exceeded()) return;
    if (document) document->release();
    throw ParseException_t(__FILE__, __LINE__,
                           L"Document refused: " + glo::wstring(counter.message(), win::Utf8Encoding()));
  };
  try {
    CountedInputSource_t counted(input, counter);
    xercesc::Wrapper4InputSource source(&counted, false);
    document = mParser->parse(&source);
  } catch (const xercesc::OutOfMemoryException&) {
    // What the parser made so far goes with the next parse or the parser.
    throw ParseException_t(__FILE__, __LINE__, L"Document refused: it needs more memory than the parser may take");
  } catch (const xercesc::DOMLSException& e) {
    refuseShape();
    ConvertDomLSException(e, mErrorHandler->text);
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  } catch (const xercesc::XMLException& e) {
    ConvertXmlException(e, L"");
  }
  refuseShape();
  if (mErrorHandler->seen) {
    if (document) document->release();
    throw ParseException_t(kParseErrorFile, kParseErrorLine, mErrorHandler->text);
  }
  if (!document || !document->getDocumentElement()) {
    if (document) document->release();
    throw ParseException_t(__FILE__, __LINE__, L"The document has no root element");
  }
  return document;
}

// ---- Streams

IStream_t::~IStream_t() {
  if (mInput) mInput->release();
}

void IStream_t::AddNamespaces(const NamespaceTable_t& table) {
  for (const auto& entry : table) mTable.insert(entry);
}

IFileStream_t::IFileStream_t(const std::wstring& path, const NamespaceTable_t& table) : IStream_t(table) {
  const std::string narrow = glo::string(path, win::Utf8Encoding());
  struct stat st {};
  if (::stat(narrow.c_str(), &st) == 0 && uint64_t(st.st_size) > gcMaxDocumentBytes)
    throw Exception_t(__FILE__, __LINE__, L"Document too large: " + path);
  try {
    xercesc::MemoryManager* memory = xercesc::XMLPlatformUtils::fgMemoryManager;
    const XercesString_t name = WideToXerces(path);
    mInput =
        new xercesc::Wrapper4InputSource(new (memory) xercesc::LocalFileInputSource(z(name), memory), true, memory);
  } catch (const xercesc::XMLException& e) {
    ConvertXmlException(e, L"");
  }
}

IStringStream_t::IStringStream_t(const std::string& bytes, const NamespaceTable_t& table) : IStream_t(table) {
  if (bytes.size() > gcMaxDocumentBytes) throw Exception_t(__FILE__, __LINE__, L"Document too large");
  xercesc::MemoryManager* memory = xercesc::XMLPlatformUtils::fgMemoryManager;
  XMLByte* buffer = nullptr;
  try {
    buffer = static_cast<XMLByte*>(memory->allocate(bytes.size() ? bytes.size() : 1));
  } catch (const xercesc::OutOfMemoryException&) {
    throw Exception_t(__FILE__, __LINE__, L"Document too large for the parser's memory");
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  static const char kId[] = "String Stream";
  try {
    auto* source = new (memory) xercesc::MemBufInputSource(buffer, bytes.size(), kId, false, memory);
    source->setCopyBufToStream(false);
    mInput = new xercesc::Wrapper4InputSource(source, true, memory);
    mOwnedBuffer = buffer;
  } catch (const xercesc::XMLException& e) {
    memory->deallocate(buffer);
    ConvertXmlException(e, L"");
  } catch (...) {
    memory->deallocate(buffer);
    throw;
  }
}

IStringStream_t::~IStringStream_t() {
  if (mInput) mInput->release();
  mInput = nullptr;
  if (mOwnedBuffer) xercesc::XMLPlatformUtils::fgMemoryManager->deallocate(mOwnedBuffer);
}

namespace {
std::string resourceText(const std::pair<const wchar_t*, const wchar_t*>& location) {
  glo::Assert(location.second != nullptr, __FILE__, __LINE__);
  return win::LoadCustomResource(location.second);
}
}  // namespace

IResourceStream_t::IResourceStream_t(const std::pair<const wchar_t*, const wchar_t*>& location)
    : IStringStream_t(resourceText(location), NamespaceTable_t()) {}

// ---- Reader_t

Reader_t::Reader_t(const IStream_t& stream) : mRefuseDoctype(stream.RefusesDoctype()) {
  doRead(stream.InputSource(), stream.Namespaces());
}

Reader_t::Reader_t(xercesc::DOMLSInput* input, const NamespaceTable_t& table) { doRead(input, table); }

Reader_t::Reader_t(xercesc::DOMLSInput* input, const NamespaceList_t& list) { doRead(input, list); }

void Reader_t::Read(xercesc::DOMLSInput* input, const NamespaceTable_t& table) {
  mDocument.Reset(nullptr);
  doRead(input, table);
}

void Reader_t::Read(xercesc::DOMLSInput* input, const NamespaceList_t& list) {
  mDocument.Reset(nullptr);
  doRead(input, list);
}

template <typename Namespaces>
void Reader_t::doRead(xercesc::DOMLSInput* input, const Namespaces& namespaces) {
  mParser.ClearError();
  mParser.Reset();
  mParser.SetDoNamespaces(true);
  mParser.SetFeature(xercesc::XMLUni::fgDOMDisallowDoctype, mRefuseDoctype);
  if (namespaces.empty()) mParser.SetValidationScheme(LSParser_t::eValAuto);
  else mParser.SetSchemaValidation(namespaces);
  mDocument.Reset(mParser.Parse(input));
}

DomElement_t Reader_t::Node() const { return mDocument.RootElement(); }

xercesc::DOMDocument* Reader_t::Reset() {
  mParser.Reset();
  return mDocument.Release();
}

}  // namespace xml
