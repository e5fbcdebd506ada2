#pragma once
// A device description document (libxml2, parsed with DTD loading, entities and network off)
// with the XPath 1.0 lookups of its readers. An unprefixed name in a query matches elements
// of an unprefixed (default) namespace, as the description files' core elements are; extension
// elements are found by local-name(). The prefix "dtlx" in a query means the namespace the
// document binds to "dtlx", so a file that binds it to another prefix has no such elements.

#include "UtilLib/SafeXML.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class DeviceXmlDocument {
 public:
  // The document, or null with the reason in `error`.
  static std::shared_ptr<DeviceXmlDocument> parse(QByteArrayView data, Error* error = nullptr);
  static std::shared_ptr<DeviceXmlDocument> parseFile(const QString& path, Error* error = nullptr);
  DeviceXmlDocument(const DeviceXmlDocument&) = delete;
  DeviceXmlDocument& operator=(const DeviceXmlDocument&) = delete;

  xmlDoc* document() const { return mDocument.get(); }
  xmlNode* root() const;

  // The nodes the query selects below the context node (the document when null), in document
  // order; nothing, with the reason in `error`, when the expression cannot be evaluated.
  std::optional<QList<xmlNode*>> nodes(const QString& query, xmlNode* context = nullptr, Error* error = nullptr) const;
  // The first node, or null (also on error, which goes to the out-parameter).
  xmlNode* first(const QString& query, xmlNode* context = nullptr, Error* error = nullptr) const;
  // The text of the first node, null when none.
  QString firstText(const QString& query, xmlNode* context = nullptr, Error* error = nullptr) const;

  // The document as UTF-8 text.
  QString serialized() const;

 private:
  explicit DeviceXmlDocument(XmlDocument document);

  XmlDocument mDocument;
  QByteArray mDtlxNamespace;
};

using DeviceXmlDocumentPtr = std::shared_ptr<DeviceXmlDocument>;

// A document as UTF-8 text.
QString xmlDocumentText(xmlDoc* document);

// Text readings of description values.
// The leading decimal integer (after white space and an optional sign); 0 without one.
qint64 integerValue(const QString& text);
// True when the text, after white space and an optional sign, starts with Y, y, T, t or 1-9.
bool boolValue(const QString& text);
// The value of an attribute, its name compared without regard to case; null when absent.
QString attributeValue(const xmlNode* element, const char* name);
// The child elements with this (local) name.
QList<xmlNode*> childElementsNamed(const xmlNode* parent, const char* name);
