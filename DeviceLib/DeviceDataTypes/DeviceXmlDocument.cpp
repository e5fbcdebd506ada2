#include "DeviceLib/DeviceDataTypes/DeviceXmlDocument.h"

#include "DeviceLib/DeviceIO/VolumeFiles.h"
#include "platform/FileErrors.h"

#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace {

const char kUnboundDtlx[] = "urn:x-dodoze:unbound-dtlx";

// Unprefixed names in queries match elements of default namespaces: such elements lose their
// namespace for the lookups. Serialising keeps the declarations, so the text is unchanged.
void normaliseNamespaces(xmlNode* node, QByteArray& dtlx) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlNs* ns = node->nsDef; ns; ns = ns->next) {
      if (dtlx.isEmpty() && ns->prefix && xmlStrEqual(ns->prefix, BAD_CAST "dtlx") && ns->href) {
        dtlx = QByteArray(reinterpret_cast<const char*>(ns->href));
      }
    }
    if (node->ns && !node->ns->prefix) node->ns = nullptr;
    normaliseNamespaces(node->children, dtlx);
  }
}

}  // namespace

DeviceXmlDocument::DeviceXmlDocument(XmlDocument document) : mDocument(std::move(document)) {
  normaliseNamespaces(xmlDocGetRootElement(mDocument.get()), mDtlxNamespace);
  if (mDtlxNamespace.isEmpty()) mDtlxNamespace = kUnboundDtlx;
}

DeviceXmlDocumentPtr DeviceXmlDocument::parse(QByteArrayView data, Error* error) {
  XmlDocument document = parseSafeXML(data, error);
  if (!document) return nullptr;
  return DeviceXmlDocumentPtr(new DeviceXmlDocument(std::move(document)));
}

DeviceXmlDocumentPtr DeviceXmlDocument::parseFile(const QString& path, Error* error) {
  const auto bytes = readBoundedFile(path, kMaximumSafeXMLSize, error);
  if (!bytes) return nullptr;
  return parse(*bytes, error);
}

xmlNode* DeviceXmlDocument::root() const { return xmlDocGetRootElement(mDocument.get()); }

std::optional<QList<xmlNode*>> DeviceXmlDocument::nodes(const QString& query, xmlNode* context, Error* error) const {
  std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> ctx(xmlXPathNewContext(mDocument.get()),
                                                                     xmlXPathFreeContext);
  if (!ctx) {
    Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileReadCorruptFileError,
                           QStringLiteral("No XPath context"))
        .assignTo(error);
    return std::nullopt;
  }
  xmlXPathRegisterNs(ctx.get(), BAD_CAST "dtlx", reinterpret_cast<const xmlChar*>(mDtlxNamespace.constData()));
  ctx->node = context ? context : reinterpret_cast<xmlNode*>(mDocument.get());
  const QByteArray expression = query.toUtf8();
  std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
      xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.constData()), ctx.get()), xmlXPathFreeObject);
  if (!result || result->type != XPATH_NODESET) {
    Error::errorWithDomain(QString::fromLatin1(kCocoaErrorDomain), kFileReadCorruptFileError,
                           QStringLiteral("XPath query failed: %1").arg(query))
        .assignTo(error);
    return std::nullopt;
  }
  QList<xmlNode*> out;
  if (result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) out.append(result->nodesetval->nodeTab[i]);
  }
  return out;
}

xmlNode* DeviceXmlDocument::first(const QString& query, xmlNode* context, Error* error) const {
  auto found = nodes(query, context, error);
  if (!found) return nullptr;
  return found->isEmpty() ? nullptr : found->first();
}

QString DeviceXmlDocument::firstText(const QString& query, xmlNode* context, Error* error) const {
  xmlNode* node = first(query, context, error);
  return node ? xmlStringValue(node) : QString();
}

QString DeviceXmlDocument::serialized() const { return xmlDocumentText(mDocument.get()); }

QString xmlDocumentText(xmlDoc* document) {
  xmlChar* buffer = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(document, &buffer, &size, "UTF-8");
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(buffer), size);
  xmlFree(buffer);
  return text;
}

qint64 integerValue(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
    negative = text[i++] == QLatin1Char('-');
  qint64 value = 0;
  for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
    const int digit = text[i].unicode() - '0';
    if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
      return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

bool boolValue(const QString& text) {
  qsizetype i = 0;
  while (i < text.size() && text[i].isSpace()) ++i;
  if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) ++i;
  if (i >= text.size()) return false;
  const QChar c = text[i];
  return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t') ||
         (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
}

QString attributeValue(const xmlNode* element, const char* name) {
  if (!element) return {};
  for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
    if (QString::fromUtf8(reinterpret_cast<const char*>(attribute->name))
            .compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
      return xmlStringValue(reinterpret_cast<const xmlNode*>(attribute));
    }
  }
  return {};
}

QList<xmlNode*> childElementsNamed(const xmlNode* parent, const char* name) {
  QList<xmlNode*> out;
  if (!parent) return out;
  for (xmlNode* child = parent->children; child; child = child->next) {
    if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST name)) out.append(child);
  }
  return out;
}
