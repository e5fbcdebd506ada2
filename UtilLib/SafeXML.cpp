#include "UtilLib/SafeXML.h"

#include "external/xml-limits/XmlLimits.h"
#include "platform/FileErrors.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xpath.h>
#include <string>
#include <vector>

void XmlDocumentDeleter::operator()(xmlDoc* document) const { xmlFreeDoc(document); }

XmlDocument parseSafeXML(QByteArrayView data, Error* error) { return parseSafeXML(data, kMaximumSafeXMLSize, error); }

namespace {

// No XML_PARSE_NOENT (entity substitution), XML_PARSE_DTDLOAD or XML_PARSE_DTDATTR.
constexpr int kSafeParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;

bool refuseWith(const QString& message, Error* error) {
  Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileReadCorruptFileError, message).assignTo(error);
  return false;
}

// The checks before any parser reads the bytes: the size, and the shape counted from the bytes.
bool admit(QByteArrayView data, qsizetype maximumSize, const xmllimits::Limits& limits, Error* error) {
  if (data.size() > maximumSize) {
    return refuseWith(
        QStringLiteral("XML document of %1 bytes exceeds the limit of %2 bytes").arg(data.size()).arg(maximumSize),
        error);
  }
  static const bool initialized = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialized;
  if (data.isEmpty()) return refuseWith(QStringLiteral("Empty XML document"), error);
  std::string excess;
  if (!xmllimits::withinLimits(std::string_view(data.data(), size_t(data.size())), limits, &excess))
    return refuseWith(QStringLiteral("XML document refused: %1").arg(QString::fromStdString(excess)), error);
  return true;
}

XmlDocument parseWithin(QByteArrayView data, qsizetype maximumSize, const xmllimits::Limits& limits, Error* error);

xmllimits::Limits largeLimits(quint64 maximumElements) {
  xmllimits::Limits limits;
  limits.elementsPerDocument = maximumElements;
  limits.attributesPerDocument = maximumElements;
  return limits;
}

}  // namespace

XmlDocument parseSafeXML(QByteArrayView data, qsizetype maximumSize, Error* error) {
  return parseWithin(data, maximumSize, xmllimits::Limits{}, error);
}

XmlDocument parseLargeSafeXML(QByteArrayView data, qsizetype maximumSize, quint64 maximumElements, Error* error) {
  return parseWithin(data, maximumSize, largeLimits(maximumElements), error);
}

namespace {
XmlDocument parseWithin(QByteArrayView data, qsizetype maximumSize, const xmllimits::Limits& limits, Error* error) {
  if (!admit(data, maximumSize, limits, error)) return {};
  XmlDocument document(xmlReadMemory(data.data(), int(data.size()), nullptr, nullptr, kSafeParseOptions));
  if (!document) {
    const xmlError* last = xmlGetLastError();
    const QString message = last && last->message ? QString::fromUtf8(last->message).trimmed() : QString();
    refuseWith(QStringLiteral("Unreadable XML document: %1").arg(message), error);
    return {};
  }
  if (document->intSubset && document->intSubset->entities) {
    refuseWith(QStringLiteral("XML documents that declare entities are not accepted"), error);
    return {};
  }
  if (!xmlDocGetRootElement(document.get())) {
    refuseWith(QStringLiteral("XML document without a root element"), error);
    return {};
  }
  return document;
}

// ---- Streaming ----

struct StreamState {
  SafeXMLHandler* handler = nullptr;
  xmlParserCtxtPtr context = nullptr;
  int depth = 0;
  bool root = false;
  bool declaresEntities = false;
  std::vector<SafeXMLHandler::Attribute> attributes;
  std::vector<std::string> decoded;
};

// With no user data of its own, libxml2 hands the callbacks the parser's context.
StreamState& stateOf(void* context) {
  return *static_cast<StreamState*>(static_cast<xmlParserCtxtPtr>(context)->_private);
}

std::string_view viewOf(const xmlChar* text) { return std::string_view(reinterpret_cast<const char*>(text)); }

void streamStart(void* context, const xmlChar* localName, const xmlChar*, const xmlChar*, int, const xmlChar**,
                 int count, int, const xmlChar** values) {
  StreamState& state = stateOf(context);
  state.root = true;
  state.attributes.clear();
  state.decoded.resize(size_t(count));
  // Five pointers an attribute: local name, prefix, namespace, value, end of the value.
  for (int i = 0; i < count; ++i) {
    const xmlChar* const* at = values + 5 * i;
    std::string_view value(reinterpret_cast<const char*>(at[3]), size_t(at[4] - at[3]));
    // Without entity substitution the parser keeps an ampersand of a value as the reference
    // "&#38;" (its tree builder decodes it later); every other reference it has replaced.
    if (value.find("&#38;") != std::string_view::npos) {
      std::string& text = state.decoded[size_t(i)];
      text.clear();
      for (size_t at38; (at38 = value.find("&#38;")) != std::string_view::npos; value.remove_prefix(at38 + 5))
        text.append(value.substr(0, at38)).push_back('&');
      text.append(value);
      value = text;
    }
    state.attributes.push_back({viewOf(at[0]), value});
  }
  state.handler->startElement(viewOf(localName), state.attributes.data(), count, state.depth++);
}

void streamEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  StreamState& state = stateOf(context);
  state.handler->endElement(--state.depth);
}

void streamCharacters(void* context, const xmlChar* text, int length) {
  stateOf(context).handler->characters(std::string_view(reinterpret_cast<const char*>(text), size_t(length)));
}

void streamEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  StreamState& state = stateOf(context);
  state.declaresEntities = true;
  xmlStopParser(state.context);
}

}  // namespace

bool readLargeSafeXML(QByteArrayView data, qsizetype maximumSize, quint64 maximumElements, SafeXMLHandler& handler,
                      Error* error) {
  if (!admit(data, maximumSize, largeLimits(maximumElements), error)) return false;
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = streamStart;
  sax.endElementNs = streamEnd;
  sax.characters = streamCharacters;
  sax.cdataBlock = streamCharacters;
  // A declared entity stops the reading before any text could use it.
  sax.entityDecl = streamEntityDeclaration;
  StreamState state;
  state.handler = &handler;
  // The whole document is in memory: read by the parser's own loop (as a tree parse is), not
  // pushed to it.
  const std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> context(
      xmlCreateMemoryParserCtxt(data.data(), int(data.size())), xmlFreeParserCtxt);
  if (!context || !context->sax) return refuseWith(QStringLiteral("Unreadable XML document: no parser"), error);
  *context->sax = sax;
  context->userData = context.get();
  context->_private = &state;
  state.context = context.get();
  xmlCtxtUseOptions(context.get(), kSafeParseOptions);
  const int result = xmlParseDocument(context.get());
  // libxml2 keeps a declared entity in a document of its own even for a reading that builds none
  // (as expat does); the context does not free it.
  if (context->myDoc) {
    xmlFreeDoc(context->myDoc);
    context->myDoc = nullptr;
  }
  if (state.declaresEntities)
    return refuseWith(QStringLiteral("XML documents that declare entities are not accepted"), error);
  if (result != 0 || !context->wellFormed) {
    const xmlError* last = xmlCtxtGetLastError(context.get());
    const QString message = last && last->message ? QString::fromUtf8(last->message).trimmed() : QString();
    return refuseWith(QStringLiteral("Unreadable XML document: %1").arg(message), error);
  }
  if (!state.root) return refuseWith(QStringLiteral("XML document without a root element"), error);
  return true;
}

QString xmlStringValue(const xmlNode* node) {
  if (!node) return {};
  xmlChar* content = xmlNodeGetContent(node);
  if (!content) return QString::fromUtf8("", 0);
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(content));
  xmlFree(content);
  return text;
}

const xmlNode* firstChildElement(const xmlNode* parent, const char* name) {
  if (!parent) return nullptr;
  for (const xmlNode* child = parent->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, reinterpret_cast<const xmlChar*>(name))) {
      return child;
    }
  }
  return nullptr;
}

QList<const xmlNode*> childElements(const xmlNode* parent) {
  QList<const xmlNode*> out;
  if (!parent) return out;
  for (const xmlNode* child = parent->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE) out.append(child);
  }
  return out;
}

QList<const xmlNode*> selectNodes(xmlDoc* document, const char* expression) {
  QList<const xmlNode*> out;
  if (!document) return out;
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(xmlXPathNewContext(document),
                                                                         xmlXPathFreeContext);
  if (!context) return out;
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression), context.get()), xmlXPathFreeObject);
  if (!result || result->type != XPATH_NODESET || !result->nodesetval) return out;
  for (int i = 0; i < result->nodesetval->nodeNr; ++i) out.append(result->nodesetval->nodeTab[i]);
  return out;
}
