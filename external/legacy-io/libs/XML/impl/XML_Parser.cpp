#include "XML/XML_Parser.h"

#include "GLO/GLO_Assert.h"
#include "GLO/GLO_String.h"
#include "WIN/WIN_Misc.h"
#include "XML/impl/XML_ErrorHandler.h"
#include "XML/impl/XML_LeanValues.h"
#include "external/xml-limits/XmlLimits.h"

#include <array>
#include <cstring>
#include <sys/stat.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/Wrapper4DOMLSInput.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/framework/XMLValidator.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/parsers/DOMLSParserImpl.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/BinMemInputStream.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLString.hpp>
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
  limits.valueBytes = gcMaxValueBytes;
  limits.textBytes = gcMaxValueBytes;
  // Whatever the input: a stream of the caller's as well as a file or bytes of this layer's.
  limits.documentBytes = gcMaxDocumentBytes;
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

// The layer's parser: Xerces' load-and-save parser, which builds its DOM unless a tree is given
// for the parse; then the elements, attributes and texts go into the tree, as the DOM builder
// would place them, and the document keeps only its XML declaration.
class TreeParser_t : public xercesc::DOMLSParserImpl {
 public:
  TreeParser_t(xercesc::MemoryManager* memory, xercesc::XMLGrammarPool* grammars)
      : xercesc::DOMLSParserImpl(nullptr, memory, grammars) {}
  void Sink(Tree_t* tree) {
    mTree = tree;
    for (CachedName_t& entry : mNames) entry = CachedName_t();
  }

  void startElement(const xercesc::XMLElementDecl& decl, const unsigned int uriId, const XMLCh* const prefix,
                    const xercesc::RefVectorOf<xercesc::XMLAttr>& attributes, const XMLSize_t count, const bool isEmpty,
                    const bool isRoot) override {
    if (!mTree) return xercesc::DOMLSParserImpl::startElement(decl, uriId, prefix, attributes, count, isEmpty, isRoot);
    xercesc::XMLScanner* scanner = getScanner();
    if (!scanner->getDoNamespaces()) {
      mTree->StartElement(nullptr, nullptr, nullptr, decl.getFullName());
      for (XMLSize_t i = 0; i < count; ++i) {
        const xercesc::XMLAttr* attribute = attributes.elementAt(i);
        mTree->Attribute(nullptr, nullptr, nullptr, attribute->getQName(), attribute->getValue());
      }
    } else {
      const unsigned int empty = scanner->getEmptyNamespaceId();
      mTree->StartElement(elementName(decl, uriId, prefix, empty));
      for (XMLSize_t i = 0; i < count; ++i) {
        const xercesc::XMLAttr* attribute = attributes.elementAt(i);
        const unsigned int attributeUri = attribute->getURIId();
        mTree->Attribute(attributeUri != empty ? scanner->getURIText(attributeUri) : nullptr, attribute->getPrefix(),
                         attribute->getName(), attribute->getQName(), attribute->getValue());
      }
    }
    if (isEmpty) mTree->EndElement();
  }
  void endElement(const xercesc::XMLElementDecl& decl, const unsigned int uriId, const bool isRoot,
                  const XMLCh* const prefix) override {
    if (!mTree) return xercesc::DOMLSParserImpl::endElement(decl, uriId, isRoot, prefix);
    mTree->EndElement();
  }
  void docCharacters(const XMLCh* const text, const XMLSize_t length, const bool cdata) override {
    if (!mTree || !mTree->InElement()) return xercesc::DOMLSParserImpl::docCharacters(text, length, cdata);
    mTree->Characters(text, length, cdata);
  }
  void ignorableWhitespace(const XMLCh* const text, const XMLSize_t length, const bool cdata) override {
    if (!mTree || !mTree->InElement()) return xercesc::DOMLSParserImpl::ignorableWhitespace(text, length, cdata);
    if (getIncludeIgnorableWhitespace()) mTree->Characters(text, length, false);
  }
  void docComment(const XMLCh* const comment) override {
    if (!mTree || !mTree->InElement()) return xercesc::DOMLSParserImpl::docComment(comment);
    if (getCreateCommentNodes()) mTree->OtherContent();
  }
  void docPI(const XMLCh* const target, const XMLCh* const data) override {
    if (!mTree || !mTree->InElement()) return xercesc::DOMLSParserImpl::docPI(target, data);
    mTree->OtherContent();
  }
  void startEntityReference(const xercesc::XMLEntityDecl& entity) override {
    if (!mTree || !mTree->InElement()) return xercesc::DOMLSParserImpl::startEntityReference(entity);
    if (getCreateEntityReferenceNodes()) mTree->StartEntityReference();
  }
  void endEntityReference(const xercesc::XMLEntityDecl& entity) override {
    if (!mTree || !mTree->InElement()) return xercesc::DOMLSParserImpl::endEntityReference(entity);
    if (getCreateEntityReferenceNodes()) mTree->EndEntityReference();
  }

 private:
  // The tree's names of an element met before in this parse (found by its declaration and
  // namespace, checked by its prefix), else made and remembered. A declaration keeps its local
  // name for the whole parse, so the name it gives is the one remembered with it; another text
  // for the same declaration is compared as a text.
  Tree_t::Name_t elementName(const xercesc::XMLElementDecl& decl, unsigned int uriId, const XMLCh* prefix,
                             unsigned int empty) {
    const XMLCh* local = decl.getBaseName();
    const bool prefixed = prefix && *prefix;
    // A few neighbouring slots are tried, so that two names of the same slot do not keep
    // replacing each other (slots are only emptied all at once, so the first empty one ends the
    // search); a new name takes that empty slot, else the first.
    const size_t slot =
        (reinterpret_cast<uintptr_t>(&decl) / sizeof(void*) ^ (uintptr_t(uriId) * 0x9E3779B1u)) % kNameSlots;
    size_t at = slot;
    for (size_t probe = 0; probe < kNameProbes; ++probe) {
      const size_t i = (slot + probe) % kNameSlots;
      const CachedName_t& entry = mNames[i];
      if (!entry.name) {
        at = i;
        break;
      }
      if (entry.decl == &decl && entry.uriId == uriId && entry.prefixed == prefixed &&
          (entry.localText == local || xercesc::XMLString::equals(mTexts[i].local.c_str(), local)) &&
          (!prefixed || xercesc::XMLString::equals(mTexts[i].prefix.c_str(), prefix)))
        return entry.name;
    }
    CachedName_t& entry = mNames[at];
    CachedTexts_t& texts = mTexts[at];
    const XMLCh* ns = uriId != empty ? getScanner()->getURIText(uriId) : nullptr;
    mQualified.clear();
    if (prefixed) mQualified.append(prefix).append(u":");
    mQualified.append(local);
    entry.name = mTree->ElementName(ns, prefix, local, mQualified.c_str());
    entry.decl = &decl;
    entry.localText = local;
    entry.uriId = uriId;
    entry.prefixed = prefixed;
    texts.local = local;
    if (prefixed) texts.prefix = prefix;
    else texts.prefix.clear();
    return entry.name;
  }

  // What every element compares: four words a slot, the texts of the slots apart.
  struct CachedName_t {
    const xercesc::XMLElementDecl* decl = nullptr;
    const XMLCh* localText = nullptr;  // the local name's text as the declaration gave it
    unsigned int uriId = 0;
    bool prefixed = false;
    Tree_t::Name_t name = nullptr;
  };
  struct CachedTexts_t {
    XercesString_t local;
    XercesString_t prefix;
  };
  static constexpr size_t kNameSlots = 64;
  static constexpr size_t kNameProbes = 4;
  Tree_t* mTree = nullptr;
  XercesString_t mQualified;
  std::array<CachedName_t, kNameSlots> mNames;
  std::array<CachedTexts_t, kNameSlots> mTexts;
};

// ---- LSParser_t

LSParser_t::LSParser_t()
    : mErrorHandler(std::make_unique<DomErrorHandler_t>()),
      mResolver(std::make_unique<LSResourceResolver_t>()),
      mSecurity(std::make_unique<xercesc::SecurityManager>()) {
  mSecurity->setEntityExpansionLimit(gcEntityExpansionLimit);
  mParser = createParser(nullptr);
}

LSParser_t::~LSParser_t() {
  if (mParser) mParser->release();
}

TreeParser_t* LSParser_t::createParser(xercesc::XMLGrammarPool* grammars) {
  TreeParser_t* parser = nullptr;
  try {
    xercesc::MemoryManager* memory = xercesc::XMLPlatformUtils::fgMemoryManager;
    parser = new (memory) TreeParser_t(memory, grammars);
    xercesc::DOMConfiguration* config = parser->getDomConfig();
    config->setParameter(xercesc::XMLUni::fgDOMErrorHandler,
                         static_cast<xercesc::DOMErrorHandler*>(mErrorHandler.get()));
    config->setParameter(xercesc::XMLUni::fgDOMResourceResolver,
                         static_cast<xercesc::DOMLSResourceResolver*>(mResolver.get()));
    config->setParameter(xercesc::XMLUni::fgDOMComments, false);
    config->setParameter(xercesc::XMLUni::fgXercesUserAdoptsDOMDocument, true);
    // Nothing from outside: no external DTD, no default entity resolution, no schema hints.
    config->setParameter(xercesc::XMLUni::fgXercesSecurityManager, mSecurity.get());
    config->setParameter(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    config->setParameter(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    config->setParameter(xercesc::XMLUni::fgXercesLoadSchema, false);
    // What the caller set on the parser this one replaces.
    for (const Setting_t& setting : mSettings) {
      if (setting.feature) config->setParameter(z(setting.name), setting.value);
      else config->setParameter(z(setting.name), setting.property);
    }
  } catch (const xercesc::DOMException& e) {
    if (parser) parser->release();
    ConvertDomException(e, L"");
  } catch (const xercesc::OutOfMemoryException&) {
    if (parser) parser->release();
    throw Exception_t(__FILE__, __LINE__, L"No parser: the parser's memory is spent");
  } catch (...) {
    if (parser) parser->release();
    throw;
  }
  return parser;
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

void LSParser_t::remember(const XercesString_t& name, bool feature, bool value, void* property) {
  for (Setting_t& setting : mSettings)
    if (setting.name == name) {
      setting = Setting_t{name, feature, value, property};
      return;
    }
  mSettings.push_back(Setting_t{name, feature, value, property});
}

void LSParser_t::SetFeature(const XercesString_t& name, bool value) {
  try {
    mParser->getDomConfig()->setParameter(z(name), value);
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
  remember(name, true, value, nullptr);
}

void LSParser_t::SetProperty(const XercesString_t& name, void* value) {
  try {
    mParser->getDomConfig()->setParameter(z(name), value);
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
  remember(name, false, false, value);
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

namespace {

// The schemas' namespaces and locations, in loading order, as one text.
XercesString_t grammarKey(const std::vector<NamespaceList_t::Entry_t>& entries) {
  XercesString_t key;
  for (const auto& [ns, location] : entries) {
    key += ns;
    key += u'\x1';
    if (location.first) key += WideToXerces(location.first);
    key += u'\x1';
    if (location.second) key += WideToXerces(location.second);
    key += u'\x2';
  }
  return key;
}

}  // namespace

std::unique_ptr<xercesc::XMLGrammarPool> LSParser_t::makeGrammars(
    const std::vector<NamespaceList_t::Entry_t>& entries) {
  auto grammars = std::make_unique<LeanGrammarPool_t>(xercesc::XMLPlatformUtils::fgMemoryManager);
  TreeParser_t* loader = createParser(grammars.get());
  const std::unique_ptr<TreeParser_t, void (*)(TreeParser_t*)> owned(loader,
                                                                     [](TreeParser_t* parser) { parser->release(); });
  loader->getDomConfig()->setParameter(xercesc::XMLUni::fgXercesCacheGrammarFromParse, true);
  for (const auto& [ns, location] : entries) {
    const IResourceStream_t schema(location);
    ClearError();
    const xercesc::Grammar* grammar =
        loader->loadGrammar(schema.InputSource(), xercesc::Grammar::SchemaGrammarType, true);
    if (!grammar || mErrorHandler->seen) {
      const std::wstring text = mErrorHandler->text;
      ClearError();
      throw Exception_t(__FILE__, __LINE__, L"Schema not loaded: " + text);
    }
  }
  grammars->LeanenValueChecks();
  // Read-only from now on, so that parsers on any thread may share it.
  grammars->lockPool();
  return grammars;
}

void LSParser_t::loadSchemas(const std::vector<NamespaceList_t::Entry_t>& entries) {
  SetValidationScheme(eValAlways);
  SetFeature(xercesc::XMLUni::fgXercesSchema, true);
  SetFeature(xercesc::XMLUni::fgXercesSchemaFullChecking, true);
  SetFeature(xercesc::XMLUni::fgDOMElementContentWhitespace, false);
  SetFeature(xercesc::XMLUni::fgXercesUseCachedGrammarInParse, true);
  // The pool is locked, so a parse adds no grammar to it; the setting stays for what it also
  // makes the parser do (refuse a DOCTYPE's internal subset beside cached grammars).
  SetFeature(xercesc::XMLUni::fgXercesCacheGrammarFromParse, true);
  SetFeature(xercesc::XMLUni::fgDOMDatatypeNormalization, true);
  try {
    xercesc::XMLGrammarPool* grammars =
        Lib_t::CachedGrammars(grammarKey(entries), [&] { return makeGrammars(entries); });
    if (!grammars) throw Exception_t(__FILE__, __LINE__, L"Schema not loaded: the parser is not initialised");
    if (grammars != mGrammars) {
      TreeParser_t* parser = createParser(grammars);
      mParser->release();
      mParser = parser;
      mGrammars = grammars;
    }
    for (const auto& entry : entries) {
      if (!entry.first.empty()) continue;
      static const XMLCh empty[] = {0};
      SetProperty(xercesc::XMLUni::fgXercesSchemaExternalNoNameSpaceSchemaLocation, const_cast<XMLCh*>(empty));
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

xercesc::DOMDocument* LSParser_t::Parse(xercesc::DOMLSInput* input) { return parse(input, nullptr); }

xercesc::DOMDocument* LSParser_t::Parse(xercesc::DOMLSInput* input, Tree_t& tree) { return parse(input, &tree); }

xercesc::DOMDocument* LSParser_t::parse(xercesc::DOMLSInput* input, Tree_t* tree) {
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
    struct Sink_t {
      TreeParser_t* parser;
      ~Sink_t() { parser->Sink(nullptr); }
    } sink{mParser};
    mParser->Sink(tree);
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
  if (!document || !(tree ? tree->Root() != nullptr : document->getDocumentElement() != nullptr)) {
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
  const std::lock_guard<SpinLock_t> guard(mFoundLock);
  mFound.clear();
  for (const auto& entry : table) mTable.insert(entry);
}

namespace {

bool sameUnits(const XercesString_t& kept, std::u16string_view text) {
  return kept.size() == text.size() && std::memcmp(kept.data(), text.data(), text.size() * sizeof(char16_t)) == 0;
}

}  // namespace

const WildcardFactoryBase_t* IStream_t::Factory(std::u16string_view ns, std::u16string_view local) const {
  constexpr size_t kKept = 8;
  const std::lock_guard<SpinLock_t> guard(mFoundLock);
  for (const Found_t& found : mFound)
    if (sameUnits(found.local, local) && sameUnits(found.ns, ns)) return found.factory;
  const WildcardFactoryBase_t* factory = nullptr;
  const auto entry = mTable.find(XercesString_t(ns));
  if (entry != mTable.end()) {
    const auto made = entry->second.factories.find(XercesString_t(local));
    if (made != entry->second.factories.end()) factory = made->second.get();
  }
  if (mFound.size() >= kKept) mFound.clear();
  mFound.push_back(Found_t{XercesString_t(ns), XercesString_t(local), factory});
  return factory;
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

namespace {

// The readers' settings: namespaces, the DOCTYPE refused or not, and validation against the
// schemas (or against what the document declares when there are none).
template <typename Namespaces>
void prepare(LSParser_t& parser, bool refuseDoctype, const Namespaces& namespaces) {
  parser.ClearError();
  parser.Reset();
  parser.SetDoNamespaces(true);
  parser.SetFeature(xercesc::XMLUni::fgDOMDisallowDoctype, refuseDoctype);
  if (namespaces.empty()) parser.SetValidationScheme(LSParser_t::eValAuto);
  else parser.SetSchemaValidation(namespaces);
}

}  // namespace

template <typename Namespaces>
void Reader_t::doRead(xercesc::DOMLSInput* input, const Namespaces& namespaces) {
  prepare(mParser, mRefuseDoctype, namespaces);
  mDocument.Reset(mParser.Parse(input));
}

DomElement_t Reader_t::Node() const { return mDocument.RootElement(); }

TreeReader_t::TreeReader_t(const IStream_t& stream) {
  prepare(mParser, stream.RefusesDoctype(), stream.Namespaces());
  std::vector<EarlyRule_t> rules;
  for (const auto& [ns, classes] : stream.Namespaces())
    for (const auto& [names, binding] : classes.early)
      if (binding) rules.push_back(EarlyRule_t{ns, names.first, names.second, binding.get()});
  if (!rules.empty()) mTree.EarlyBindings(std::move(rules), &stream);
  // The document keeps only the XML declaration.
  const DomDocument_t declaration(mParser.Parse(stream.InputSource(), mTree));
  mEncoding = declaration.Encoding();
}

xercesc::DOMDocument* Reader_t::Reset() {
  mParser.Reset();
  return mDocument.Release();
}

}  // namespace xml
