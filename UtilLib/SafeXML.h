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
#include <string_view>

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

// What a streaming reading tells, in document order. Names and texts are UTF-8 and live only
// for the call; an element's text may come in several pieces. `depth` is 0 for the root.
class SafeXMLHandler {
 public:
  struct Attribute {
    std::string_view name;  // local name
    std::string_view value;
  };
  virtual ~SafeXMLHandler() = default;
  virtual void startElement(std::string_view name, const Attribute* attributes, int count, int depth) = 0;
  virtual void characters(std::string_view text) = 0;
  virtual void endElement(int depth) = 0;
};
// Reads a document as parseLargeSafeXML does (the same limits and refusals) without keeping it:
// the handler hears each element as the parser meets it. False, with the reason in `error`,
// for a document that is refused or cannot be read; the handler may have heard a part of it.
bool readLargeSafeXML(QByteArrayView data, qsizetype maximumSize, quint64 maximumElements, SafeXMLHandler& handler,
                      Error* error = nullptr);

// The string value of a node (the text of it and all its descendants).
QString xmlStringValue(const xmlNode* node);
// The first child element whose local name is `name`; null when none.
const xmlNode* firstChildElement(const xmlNode* parent, const char* name);
// The child elements in document order.
QList<const xmlNode*> childElements(const xmlNode* parent);
// The nodes an XPath 1.0 expression selects; empty for an invalid expression.
QList<const xmlNode*> selectNodes(xmlDoc* document, const char* expression);
