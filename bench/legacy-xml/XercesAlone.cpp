#include "XercesAlone.h"

#include <cstdio>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/XMLString.hpp>
#include <xercesc/validators/common/Grammar.hpp>

namespace {

using namespace xercesc;

struct StopAtFirstError_t : DOMErrorHandler {
  bool handleError(const DOMError& error) override {
    if (error.getSeverity() == DOMError::DOM_SEVERITY_WARNING) return true;
    failed = true;
    return false;
  }
  bool failed = false;
};

// A local file as parser input.
struct FileInput_t {
  explicit FileInput_t(const char* path) : name(XMLString::transcode(path)), source(name), input(&source, false) {}
  ~FileInput_t() { XMLString::release(&name); }
  XMLCh* name;
  LocalFileInputSource source;
  Wrapper4InputSource input;
};

bool parse(const char* document, const char* schema) {
  static const XMLCh ls[] = {u'L', u'S', 0};
  DOMImplementation* implementation = DOMImplementationRegistry::getDOMImplementation(ls);
  DOMLSParser* parser = implementation->createLSParser(DOMImplementationLS::MODE_SYNCHRONOUS, nullptr,
                                                       XMLPlatformUtils::fgMemoryManager, nullptr);
  StopAtFirstError_t errors;
  SecurityManager security;
  security.setEntityExpansionLimit(100000);
  DOMConfiguration* config = parser->getDomConfig();
  config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(&errors));
  config->setParameter(XMLUni::fgDOMComments, false);
  config->setParameter(XMLUni::fgXercesUserAdoptsDOMDocument, true);
  config->setParameter(XMLUni::fgXercesSecurityManager, &security);
  config->setParameter(XMLUni::fgXercesLoadExternalDTD, false);
  config->setParameter(XMLUni::fgXercesDisableDefaultEntityResolution, true);
  config->setParameter(XMLUni::fgXercesLoadSchema, false);
  config->setParameter(XMLUni::fgDOMNamespaces, true);
  config->setParameter(XMLUni::fgDOMValidate, true);
  config->setParameter(XMLUni::fgXercesSchema, true);
  config->setParameter(XMLUni::fgXercesSchemaFullChecking, true);
  config->setParameter(XMLUni::fgDOMElementContentWhitespace, false);
  config->setParameter(XMLUni::fgXercesUseCachedGrammarInParse, true);
  config->setParameter(XMLUni::fgXercesCacheGrammarFromParse, true);
  config->setParameter(XMLUni::fgDOMDatatypeNormalization, true);
  bool ok = false;
  {
    FileInput_t grammar(schema);
    if (parser->loadGrammar(&grammar.input, Grammar::SchemaGrammarType, true) && !errors.failed) {
      FileInput_t input(document);
      DOMDocument* parsed = parser->parse(&input.input);
      ok = parsed && parsed->getDocumentElement() && !errors.failed;
      if (parsed) parsed->release();
    }
  }
  parser->release();
  return ok;
}

}  // namespace

int RunXercesAlone(const char* document, const char* schema) {
  XMLPlatformUtils::Initialize();
  bool ok = false;
  try {
    ok = parse(document, schema);
  } catch (...) {}
  XMLPlatformUtils::Terminate();
  if (!ok) std::fprintf(stderr, "Xerces alone failed on %s\n", document);
  return ok ? 0 : 1;
}
