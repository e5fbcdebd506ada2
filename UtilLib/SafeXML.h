#pragma once
// XML from devices and web services, parsed by libxml2 with no DTD loading, no entity
// expansion and no network access. Documents that declare entities, documents larger than the
// cap and documents beyond the shape limits of external/xml-limits (attributes per element,
// elements and attributes per document, depth; counted from the bytes before libxml2 reads them,
// so a refusal takes time linear in the size) are refused.

#include "platform/Error.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <libxml/tree.h>
#include <memory>

inline constexpr qsizetype kMaximumSafeXMLSize = 64 * 1024 * 1024;

struct XmlDocumentDeleter {
  void operator()(xmlDoc* document) const;
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentDeleter>;

// The document; null, with the reason in `error`, for one that is refused or cannot be read.
XmlDocument parseSafeXML(QByteArrayView data, Error* error = nullptr);
XmlDocument parseSafeXML(QByteArrayView data, qsizetype maximumSize, Error* error = nullptr);
// The same for a document of many small elements (a music player's database): up to
// `maximumElements` elements and as many attributes; the other limits stay.
XmlDocument parseLargeSafeXML(QByteArrayView data, qsizetype maximumSize, quint64 maximumElements,
                              Error* error = nullptr);

// The string value of a node (the text of it and all its descendants).
QString xmlStringValue(const xmlNode* node);
// The first child element whose local name is `name`; null when none.
const xmlNode* firstChildElement(const xmlNode* parent, const char* name);
// The child elements in document order.
QList<const xmlNode*> childElements(const xmlNode* parent);
// The nodes an XPath 1.0 expression selects; empty for an invalid expression.
QList<const xmlNode*> selectNodes(xmlDoc* document, const char* expression);
