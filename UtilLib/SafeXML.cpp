#include "UtilLib/SafeXML.h"

#include "external/xml-limits/XmlLimits.h"
#include "platform/CocoaErrors.h"

#include <libxml/parser.h>
#include <libxml/xpath.h>

void XmlDocumentDeleter::operator()(xmlDoc* document) const { xmlFreeDoc(document); }

XmlDocument parseSafeXML(QByteArrayView data, Error* error) { return parseSafeXML(data, kMaximumSafeXMLSize, error); }

namespace {
XmlDocument parseWithin(QByteArrayView data, qsizetype maximumSize, const xmllimits::Limits& limits, Error* error);
}  // namespace

XmlDocument parseSafeXML(QByteArrayView data, qsizetype maximumSize, Error* error) {
  return parseWithin(data, maximumSize, xmllimits::Limits{}, error);
}

XmlDocument parseLargeSafeXML(QByteArrayView data, qsizetype maximumSize, quint64 maximumElements, Error* error) {
  xmllimits::Limits limits;
  limits.elementsPerDocument = maximumElements;
  limits.attributesPerDocument = maximumElements;
  return parseWithin(data, maximumSize, limits, error);
}

namespace {
XmlDocument parseWithin(QByteArrayView data, qsizetype maximumSize, const xmllimits::Limits& limits, Error* error) {
  const auto refuse = [error](const QString& message) {
    Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileReadCorruptFileError, message).assignTo(error);
    return XmlDocument();
  };
  if (data.size() > maximumSize) {
    return refuse(
        QStringLiteral("XML document of %1 bytes exceeds the limit of %2 bytes").arg(data.size()).arg(maximumSize));
  }
  static const bool initialized = [] {
    xmlInitParser();
    return true;
  }();
  (void)initialized;
  if (data.isEmpty()) return refuse(QStringLiteral("Empty XML document"));
  std::string excess;
  if (!xmllimits::withinLimits(std::string_view(data.data(), size_t(data.size())), limits, &excess)) {
    return refuse(QStringLiteral("XML document refused: %1").arg(QString::fromStdString(excess)));
  }
  // No XML_PARSE_NOENT (entity substitution), XML_PARSE_DTDLOAD or XML_PARSE_DTDATTR.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
  XmlDocument document(xmlReadMemory(data.data(), int(data.size()), nullptr, nullptr, options));
  if (!document) {
    const xmlError* last = xmlGetLastError();
    const QString message = last && last->message ? QString::fromUtf8(last->message).trimmed() : QString();
    return refuse(QStringLiteral("Unreadable XML document: %1").arg(message));
  }
  if (document->intSubset && document->intSubset->entities) {
    return refuse(QStringLiteral("XML documents that declare entities are not accepted"));
  }
  if (!xmlDocGetRootElement(document.get())) return refuse(QStringLiteral("XML document without a root element"));
  return document;
}
}  // namespace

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
