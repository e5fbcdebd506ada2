#pragma once
// The XML layer's view of a parser (Xerces-C DOM) document: a document wrapper that owns or only
// looks at a document, an element wrapper, the base of the schema bindings' element classes,
// lookup helpers for child elements and attributes, the schema pattern check and the mapping from
// a document's declared encoding to a string encoding. Parser exceptions leave as the layer's own
// (XML_Exception.h); broken contracts (null nodes, empty wrappers) raise glo::Assert_t.

#include "GLO/GLO_Base.h"
#include "XML/XML_Exception.h"
#include "XML/XML_Lib.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace xercesc_3_2 {
class DOMAttr;
class DOMDocument;
class DOMElement;
class DOMNode;
class DOMText;
}  // namespace xercesc_3_2

namespace xml {

class Node_t;
struct SchemaLocations_t;

class DomElement_t {
 public:
  explicit DomElement_t(xercesc::DOMElement* element);
  virtual ~DomElement_t() = default;
  DomElement_t(const DomElement_t&) = default;
  DomElement_t& operator=(const DomElement_t&) = default;

  XercesString_t NodeName() const;
  OptXercesString_t Namespace() const;
  OptXercesString_t Prefix() const;
  xercesc::DOMDocument* GetOwnerDocument() const;
  xercesc::DOMElement* Get() const { return mElement; }
  xercesc::DOMNode* AppendChild(const DomElement_t& child);
  xercesc::DOMNode* AppendChild(xercesc::DOMNode* child);
  void SetAttribute(const XercesString_t& name, const XercesString_t& value);
  xercesc::DOMAttr* SetAttributeNode(xercesc::DOMAttr* attribute);
  bool HasAttributeWithName(const std::wstring& name) const;
  // The attribute must exist.
  std::wstring GetAttributeWithName(const std::wstring& name) const;
  // Sets the attribute; one already there must have the same value (and stays).
  void AddAttribute(const std::wstring& name, const std::wstring& value);
  // The schema locations kept with the element under a key (for the writer).
  void UserData(const std::wstring& key, SchemaLocations_t* locations);
  SchemaLocations_t* UserData(const std::wstring& key) const;

 private:
  xercesc::DOMElement* mElement;
};

class DomDocument_t : public glo::NonCopyable_t {
 public:
  DomDocument_t();
  // A new document with that root element, owned.
  DomDocument_t(const OptXercesString_t& ns, const OptXercesString_t& prefix, const XercesString_t& localName);
  // Takes the parsed document over and owns it.
  explicit DomDocument_t(xercesc::DOMDocument* owned);
  // Looks at the element's document without owning it.
  explicit DomDocument_t(const DomElement_t& element);
  virtual ~DomDocument_t();

  bool IsInitialized() const { return mDocument != nullptr; }
  // Releases an owned document, then holds and owns the given one.
  void Reset(xercesc::DOMDocument* document);
  // Owning: hands the document over and becomes empty. Viewing: null, keeps what it holds.
  xercesc::DOMDocument* Release();
  xercesc::DOMDocument* Get() const;
  DomElement_t RootElement() const;
  xercesc::DOMText* CreateTextNode(const XercesString_t& text);
  DomElement_t CreateElement(const OptXercesString_t& prefix, const XercesString_t& localName);
  DomElement_t CreateElementNS(const OptXercesString_t& ns, const OptXercesString_t& prefix,
                               const XercesString_t& localName);
  xercesc::DOMAttr* CreateAttribute(const XercesString_t& name);
  xercesc::DOMNode* ImportNode(xercesc::DOMNode* node);
  // Makes the document's root a deep copy of the node (a new document when empty).
  void ReplaceRoot(xercesc::DOMNode* node);
  // The string encoding of the encoding named in the XML declaration, looked up exactly.
  glo::Optional_t<uint32_t> Encoding() const;

 private:
  Lib_t mLib;
  xercesc::DOMDocument* mDocument = nullptr;
  bool mOwned = false;
};

// The base of the schema bindings' element classes.
class Element_t {
 public:
  virtual ~Element_t() = default;
  // Makes an element named `name` in the parent's namespace and with its prefix, lets the binding
  // fill it, then appends it to the parent.
  virtual void AttachNodeTree(DomElement_t& parent, const std::wstring& name) const;
  virtual void AttachChildNodes(DomElement_t& element) const = 0;
};

// Child elements by qualified name, with the prefix of the given node.
xercesc::DOMNode* FindElementByName(const xercesc::DOMNode* node, const std::wstring& name);
std::vector<xercesc::DOMNode*> FindElementsByName(const xercesc::DOMNode* node, const std::wstring& name);
// An attribute by its full name (prefix included).
xercesc::DOMNode* FindAttributeByName(const xercesc::DOMNode* node, const std::wstring& name);
// The same lookups in a document read for the bindings (XML_Tree.h); the name is only looked
// at, so a binding's literal names are not copied for every element read. The bindings give
// their names in UTF-16, the form the tree keeps.
const Node_t* FindElementByName(const Node_t* node, std::wstring_view name);
std::vector<const Node_t*> FindElementsByName(const Node_t* node, std::wstring_view name);
const Node_t* FindAttributeByName(const Node_t* node, std::wstring_view name);
const Node_t* FindElementByName(const Node_t* node, std::u16string_view name);
std::vector<const Node_t*> FindElementsByName(const Node_t* node, std::u16string_view name);
const Node_t* FindAttributeByName(const Node_t* node, std::u16string_view name);
// Whether the whole text matches the XML Schema pattern.
bool MatchesPattern(const std::wstring& text, const std::wstring& pattern);

// The string encodings the declared names map to.
inline constexpr uint32_t gcUtf16LEEncoding = 0x14000100;
inline constexpr uint32_t gcUtf16BEEncoding = 0x10000100;
inline constexpr uint32_t gcUtf32LEEncoding = 0x1C000100;
inline constexpr uint32_t gcUtf32BEEncoding = 0x18000100;

}  // namespace xml
