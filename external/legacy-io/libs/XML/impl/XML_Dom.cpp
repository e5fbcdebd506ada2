#include "XML/XML_Dom.h"

#include "GLO/GLO_Assert.h"
#include "WIN/WIN_Encoding.h"
#include "XML/XML_Tree.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/regx/RegularExpression.hpp>
#include <xercesc/validators/schema/SchemaSymbols.hpp>

namespace xml {

namespace {

// Where the element wrapper reports a missing or conflicting attribute.
constexpr const char* kDomElementFile = "external/legacy-io/libs/XML/impl/XML_DomElement";

const XMLCh* z(const XercesString_t& text) { return reinterpret_cast<const XMLCh*>(text.c_str()); }
const XMLCh* zOrNull(const OptXercesString_t& text) { return text.IsKnown() ? z(text.Value()) : nullptr; }

xercesc::DOMDocument* createDocument(const OptXercesString_t& ns, const OptXercesString_t& prefix,
                                     const XercesString_t& localName) {
  xercesc::DOMImplementation* implementation = xercesc::DOMImplementation::getImplementation();
  glo::Assert(implementation != nullptr, __FILE__, __LINE__);
  xercesc::DOMDocument* document = nullptr;
  try {
    const XercesString_t name = QualifiedName(prefix, localName);
    document =
        implementation->createDocument(zOrNull(ns), z(name), nullptr, xercesc::XMLPlatformUtils::fgMemoryManager);
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
  if (!document) throw ParseException_t(__FILE__, __LINE__, L"");
  return document;
}

}  // namespace

// ---- DomElement_t

DomElement_t::DomElement_t(xercesc::DOMElement* element) : mElement(element) {
  glo::Assert(element != nullptr, __FILE__, __LINE__);
}

XercesString_t DomElement_t::NodeName() const { return XercesString_t(mElement->getNodeName()); }
OptXercesString_t DomElement_t::Namespace() const { return OptXercesString_t(mElement->getNamespaceURI()); }
OptXercesString_t DomElement_t::Prefix() const { return OptXercesString_t(mElement->getPrefix()); }
xercesc::DOMDocument* DomElement_t::GetOwnerDocument() const { return mElement->getOwnerDocument(); }

xercesc::DOMNode* DomElement_t::AppendChild(const DomElement_t& child) { return AppendChild(child.Get()); }

xercesc::DOMNode* DomElement_t::AppendChild(xercesc::DOMNode* child) {
  try {
    return mElement->appendChild(child);
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
}

void DomElement_t::SetAttribute(const XercesString_t& name, const XercesString_t& value) {
  try {
    mElement->setAttribute(z(name), z(value));
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
}

xercesc::DOMAttr* DomElement_t::SetAttributeNode(xercesc::DOMAttr* attribute) {
  try {
    return mElement->setAttributeNode(attribute);
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
}

bool DomElement_t::HasAttributeWithName(const std::wstring& name) const {
  return mElement->getAttributeNode(z(WideToXerces(name))) != nullptr;
}

std::wstring DomElement_t::GetAttributeWithName(const std::wstring& name) const {
  const xercesc::DOMAttr* attribute = mElement->getAttributeNode(z(WideToXerces(name)));
  glo::Assert(attribute != nullptr, kDomElementFile, 175);
  return XercesToWide(attribute->getValue());
}

void DomElement_t::AddAttribute(const std::wstring& name, const std::wstring& value) {
  if (HasAttributeWithName(name)) {
    glo::Assert(GetAttributeWithName(name) == value, kDomElementFile, 194);
    return;
  }
  SetAttribute(WideToXerces(name), WideToXerces(value));
}

void DomElement_t::UserData(const std::wstring& key, SchemaLocations_t* locations) {
  mElement->setUserData(z(WideToXerces(key)), locations, nullptr);
}

SchemaLocations_t* DomElement_t::UserData(const std::wstring& key) const {
  return static_cast<SchemaLocations_t*>(mElement->getUserData(z(WideToXerces(key))));
}

// ---- DomDocument_t

DomDocument_t::DomDocument_t() = default;

DomDocument_t::DomDocument_t(const OptXercesString_t& ns, const OptXercesString_t& prefix,
                             const XercesString_t& localName)
    : mDocument(createDocument(ns, prefix, localName)), mOwned(true) {}

DomDocument_t::DomDocument_t(xercesc::DOMDocument* owned) : mDocument(owned), mOwned(owned != nullptr) {}

DomDocument_t::DomDocument_t(const DomElement_t& element) : mDocument(element.GetOwnerDocument()), mOwned(false) {}

DomDocument_t::~DomDocument_t() {
  if (!mOwned || !mDocument) return;
  try {
    mDocument->release();
  } catch (...) {}
}

void DomDocument_t::Reset(xercesc::DOMDocument* document) {
  xercesc::DOMDocument* old = mOwned ? mDocument : nullptr;
  mDocument = nullptr;
  mOwned = false;
  if (old) {
    try {
      old->release();
    } catch (const xercesc::DOMException& e) {
      ConvertDomException(e, L"");
    }
  }
  mDocument = document;
  mOwned = document != nullptr;
}

xercesc::DOMDocument* DomDocument_t::Release() {
  if (!mOwned) return nullptr;
  xercesc::DOMDocument* document = mDocument;
  mDocument = nullptr;
  mOwned = false;
  return document;
}

xercesc::DOMDocument* DomDocument_t::Get() const {
  glo::Assert(mDocument != nullptr, __FILE__, __LINE__);
  return mDocument;
}

DomElement_t DomDocument_t::RootElement() const {
  xercesc::DOMElement* root = Get()->getDocumentElement();
  glo::Assert(root != nullptr, __FILE__, __LINE__);
  return DomElement_t(root);
}

xercesc::DOMText* DomDocument_t::CreateTextNode(const XercesString_t& text) { return Get()->createTextNode(z(text)); }

DomElement_t DomDocument_t::CreateElement(const OptXercesString_t& prefix, const XercesString_t& localName) {
  xercesc::DOMDocument* document = Get();
  try {
    return DomElement_t(document->createElement(z(QualifiedName(prefix, localName))));
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
}

DomElement_t DomDocument_t::CreateElementNS(const OptXercesString_t& ns, const OptXercesString_t& prefix,
                                            const XercesString_t& localName) {
  if (!ns.IsKnown()) return CreateElement(prefix, localName);
  xercesc::DOMDocument* document = Get();
  try {
    return DomElement_t(document->createElementNS(z(ns.Value()), z(QualifiedName(prefix, localName))));
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
}

xercesc::DOMAttr* DomDocument_t::CreateAttribute(const XercesString_t& name) {
  xercesc::DOMDocument* document = Get();
  try {
    return document->createAttribute(z(name));
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
}

xercesc::DOMNode* DomDocument_t::ImportNode(xercesc::DOMNode* node) {
  xercesc::DOMDocument* document = Get();
  try {
    return document->importNode(node, true);
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
}

void DomDocument_t::ReplaceRoot(xercesc::DOMNode* node) {
  glo::Assert(node != nullptr, __FILE__, __LINE__);
  if (!mDocument) {
    const XMLCh* local = node->getLocalName() ? node->getLocalName() : node->getNodeName();
    Reset(createDocument(OptXercesString_t(node->getNamespaceURI()), OptXercesString_t(node->getPrefix()),
                         XercesString_t(local)));
  }
  try {
    xercesc::DOMNode* copy = mDocument->importNode(node, true);
    xercesc::DOMElement* root = mDocument->getDocumentElement();
    if (root) {
      xercesc::DOMNode* replaced = mDocument->replaceChild(copy, root);
      if (replaced) replaced->release();
    } else {
      mDocument->appendChild(copy);
    }
  } catch (const xercesc::DOMException& e) {
    ConvertDomException(e, L"");
  }
}

glo::Optional_t<uint32_t> DomDocument_t::Encoding() const {
  const xercesc::DOMDocument* document = Get();
  const std::wstring name = XercesToWide(document->getXmlEncoding());
  // Built once, safely under concurrent first use.
  static const std::map<std::wstring, uint32_t> table = [] {
    struct Row_t {
      const wchar_t* name;
      uint32_t codePage;
    };
    static const Row_t rows[] = {
        {L"US-ASCII", 20127},    {L"USASCII", 20127}, {L"ASCII", 20127},      {L"US_ASCII", 20127},
        {L"UTF8", 65001},        {L"UTF-8", 65001},   {L"ISO8859-1", 1252},   {L"ISO-8859-1", 1252},
        {L"ISO_8859-1", 1252},   {L"IBM-819", 1252},  {L"IBM819", 1252},      {L"LATIN1", 1252},
        {L"LATIN-1", 1252},      {L"LATIN_1", 1252},  {L"CP819", 1252},       {L"CSISOLATIN1", 1252},
        {L"ISO-IR-100", 1252},   {L"L1", 1252},       {L"UTF-16 (LE)", 1200}, {L"UTF-16LE", 1200},
        {L"UCS-4 (LE)", 12000},  {L"UCS-4LE", 12000}, {L"UTF-16 (BE)", 1201}, {L"UTF-16BE", 1201},
        {L"UCS-4 (BE)", 12001},  {L"UCS-4BE", 12001}, {L"IBM1200", 1200},     {L"IBM-1200", 1200},
        {L"WINDOWS-1252", 1252},
    };
    std::map<std::wstring, uint32_t> out;
    for (const auto& row : rows) out.emplace(row.name, row.codePage);
    return out;
  }();
  const auto it = table.find(name);
  if (it == table.end()) return {};
  uint32_t encoding = win::gcWindows1252Encoding;
  switch (it->second) {
    case 20127: encoding = win::gcAsciiEncoding; break;
    case 65001: encoding = win::gcUtf8Encoding; break;
    case 1200: encoding = gcUtf16LEEncoding; break;
    case 1201: encoding = gcUtf16BEEncoding; break;
    case 12000: encoding = gcUtf32LEEncoding; break;
    case 12001: encoding = gcUtf32BEEncoding; break;
    default: break;
  }
  return std::optional<uint32_t>(encoding);
}

// ---- Element_t

void Element_t::AttachNodeTree(DomElement_t& parent, const std::wstring& name) const {
  DomDocument_t document(parent);
  DomElement_t element = document.CreateElementNS(parent.Namespace(), parent.Prefix(), WideToXerces(name));
  AttachChildNodes(element);
  parent.AppendChild(element);
}

// ---- Lookups

namespace {

// Where the lookups report a missing node; the bindings' failures name these places.
constexpr const char* kUtilitiesFile = "external/legacy-io/libs/XML/impl/XML_Utilities";
struct LookupLines_t {
  unsigned node;
  unsigned child;
};
constexpr LookupLines_t kElementLines{27, 42};
constexpr LookupLines_t kElementsLines{64, 81};
constexpr LookupLines_t kAttributeLines{102, 114};

template <typename Visit>
void forEachNamedChild(const xercesc::DOMNode* node, const std::wstring& name, LookupLines_t lines, Visit visit) {
  glo::Assert(node != nullptr, kUtilitiesFile, lines.node);
  const XercesString_t target = QualifiedName(OptXercesString_t(node->getPrefix()), WideToXerces(name));
  // Sibling by sibling: the child list's item(i) walks from the first child, which made reading
  // a long list quadratic.
  for (xercesc::DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
    if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE) continue;
    if (XercesString_t(child->getNodeName()) == target && !visit(child)) return;
  }
}

}  // namespace

xercesc::DOMNode* FindElementByName(const xercesc::DOMNode* node, const std::wstring& name) {
  xercesc::DOMNode* found = nullptr;
  forEachNamedChild(node, name, kElementLines, [&](xercesc::DOMNode* child) {
    found = child;
    return false;
  });
  return found;
}

std::vector<xercesc::DOMNode*> FindElementsByName(const xercesc::DOMNode* node, const std::wstring& name) {
  std::vector<xercesc::DOMNode*> found;
  forEachNamedChild(node, name, kElementsLines, [&](xercesc::DOMNode* child) {
    found.push_back(child);
    return true;
  });
  return found;
}

xercesc::DOMNode* FindAttributeByName(const xercesc::DOMNode* node, const std::wstring& name) {
  glo::Assert(node != nullptr, kUtilitiesFile, kAttributeLines.node);
  const xercesc::DOMNamedNodeMap* attributes = node->getAttributes();
  if (!attributes) return nullptr;
  for (XMLSize_t i = 0; i < attributes->getLength(); ++i) {
    xercesc::DOMNode* attribute = attributes->item(i);
    glo::Assert(attribute != nullptr, kUtilitiesFile, kAttributeLines.child);
    if (attribute->getNodeType() != xercesc::DOMNode::ATTRIBUTE_NODE) continue;
    if (XercesToWide(attribute->getNodeName()) == name) return attribute;
  }
  return nullptr;
}

namespace {

// Whether the qualified name is `prefix:name`, or `name` without a prefix: the length first, then
// the units (a binding looks up every member of every element it reads).
bool isNamed(const Node_t* child, const char16_t* prefix, size_t prefixLength, std::u16string_view name) {
  const size_t length = prefix ? prefixLength + 1 + name.size() : name.size();
  if (child->NameLength() != length) return false;
  const char16_t* at = child->Name();
  if (prefix) {
    if (std::memcmp(at, prefix, prefixLength * sizeof(char16_t)) != 0 || at[prefixLength] != u':') return false;
    at += prefixLength + 1;
  }
  return std::memcmp(at, name.data(), name.size() * sizeof(char16_t)) == 0;
}

template <typename Visit>
void forEachNamedChild(const Node_t* node, std::u16string_view name, LookupLines_t lines, Visit visit) {
  glo::Assert(node != nullptr, kUtilitiesFile, lines.node);
  const char16_t* prefix = node->Prefix();
  const size_t prefixLength = prefix ? std::char_traits<char16_t>::length(prefix) : 0;
  for (const Node_t* child = node->FirstChild(); child; child = child->NextSibling())
    if (child->IsElement() && isNamed(child, prefix, prefixLength, name) && !visit(child)) return;
}

// A wide name in its UTF-16 form (characters beyond U+FFFF as surrogate pairs), on the stack
// when it is short. A name with a NUL character names no node.
class Utf16Name_t {
 public:
  explicit Utf16Name_t(std::wstring_view name) {
    bool plain = name.size() <= kShort;
    for (const wchar_t c : name) {
      if (c == 0) mNone = true;
      if (uint32_t(c) > 0xFFFF) plain = false;
    }
    if (plain) {
      for (size_t i = 0; i < name.size(); ++i) mShort[i] = char16_t(name[i]);
      mView = std::u16string_view(mShort, name.size());
    } else {
      mLong = WideToXerces(std::wstring(name));
      mView = mLong;
    }
  }
  bool NamesNone() const { return mNone; }
  std::u16string_view View() const { return mView; }

 private:
  static constexpr size_t kShort = 64;
  char16_t mShort[kShort];
  XercesString_t mLong;
  std::u16string_view mView;
  bool mNone = false;
};

}  // namespace

const Node_t* FindElementByName(const Node_t* node, std::u16string_view name) {
  const Node_t* found = nullptr;
  forEachNamedChild(node, name, kElementLines, [&](const Node_t* child) {
    found = child;
    return false;
  });
  return found;
}

std::vector<const Node_t*> FindElementsByName(const Node_t* node, std::u16string_view name) {
  std::vector<const Node_t*> found;
  forEachNamedChild(node, name, kElementsLines, [&](const Node_t* child) {
    found.push_back(child);
    return true;
  });
  return found;
}

const Node_t* FindAttributeByName(const Node_t* node, std::u16string_view name) {
  glo::Assert(node != nullptr, kUtilitiesFile, kAttributeLines.node);
  if (!node->IsElement()) return nullptr;
  for (const Node_t* child = node->FirstChild(); child && child->Kind() == Node_t::Kind_t::eAttribute;
       child = child->NextSibling())
    if (isNamed(child, nullptr, 0, name)) return child;
  return nullptr;
}

namespace {

// A lookup by a wide name made through its UTF-16 form; a name with a NUL character names no node.
template <typename Found, typename Lookup>
Found byWideName(const Node_t* node, std::wstring_view name, unsigned line, Lookup lookup) {
  const Utf16Name_t utf16(name);
  if (!utf16.NamesNone()) return lookup(node, utf16.View());
  glo::Assert(node != nullptr, kUtilitiesFile, line);
  return Found();
}

}  // namespace

const Node_t* FindElementByName(const Node_t* node, std::wstring_view name) {
  return byWideName<const Node_t*>(node, name, kElementLines.node, [](const Node_t* n, std::u16string_view utf16) {
    return FindElementByName(n, utf16);
  });
}

std::vector<const Node_t*> FindElementsByName(const Node_t* node, std::wstring_view name) {
  return byWideName<std::vector<const Node_t*>>(
      node, name, kElementsLines.node,
      [](const Node_t* n, std::u16string_view utf16) { return FindElementsByName(n, utf16); });
}

const Node_t* FindAttributeByName(const Node_t* node, std::wstring_view name) {
  return byWideName<const Node_t*>(node, name, kAttributeLines.node, [](const Node_t* n, std::u16string_view utf16) {
    return FindAttributeByName(n, utf16);
  });
}

bool MatchesPattern(const std::wstring& text, const std::wstring& pattern) {
  // The bindings check the same texts against the same patterns again and again (the writer's
  // part number in every document): a pair checked before on this thread gives its answer without
  // the expression being compiled again.
  thread_local std::map<std::pair<std::wstring, std::wstring>, bool> answers;
  std::pair<std::wstring, std::wstring> key(pattern, text);
  if (const auto found = answers.find(key); found != answers.end()) return found->second;
  const Lib_t lib;
  const XercesString_t p = WideToXerces(pattern);
  const XercesString_t t = WideToXerces(text);
  bool matches = false;
  try {
    xercesc::RegularExpression expression(z(p), xercesc::SchemaSymbols::fgRegEx_XOption,
                                          xercesc::XMLPlatformUtils::fgMemoryManager);
    matches = expression.matches(z(t), xercesc::XMLPlatformUtils::fgMemoryManager);
  } catch (const xercesc::XMLException& e) {
    ConvertXmlException(e, L"");
  }
  if (answers.size() >= 256) answers.clear();
  answers.emplace(std::move(key), matches);
  return matches;
}

}  // namespace xml
