#include "TcxTestSupport.h"

#include "LegacyTestEnv.h"
#include "TCX/AX1/AX1_Namespace.h"
#include "TCX/AX2/AX2_Namespace.h"
#include "TCX/TC2/TC2_Namespace.h"
#include "TCX/WX1/WX1_Namespace.h"
#include "XML/XML_Writer.h"

#include <algorithm>
#include <sstream>
#include <vector>
#include <xercesc/dom/DOM.hpp>

namespace tcxtest {

xml::NamespaceTable_t Registry() {
  xml::NamespaceTable_t table;
  for (const auto& entry : {tc2::Namespaces(tc2::gcSchemaResource), ax1::Namespaces(ax1::gcSchemaResource),
                            ax2::Namespaces(ax2::gcSchemaResource), wx1::Namespaces(wx1::gcSchemaResource)})
    table.insert(entry.begin(), entry.end());
  return table;
}

std::string FixturesFolder() { return TCX_FIXTURES; }

std::string Fixture(const std::string& name) { return legacytest::ReadText(FixturesFolder() + name); }

xml::WildcardPtr_t Read(const std::string& document, const xml::NamespaceTable_t& table) {
  xml::Document_t read;
  read.Read(xml::IStringStream_t(document, table));
  return read.Root();
}

std::string Write(const xml::Wildcard_t& root) {
  xml::OStringStream_t out;
  root.Write(out);
  return out.Bytes();
}

namespace {

std::string narrow(const XMLCh* text) { return legacytest::Narrow(xml::XercesToWide(text)); }

bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
}

void canonical(const xercesc::DOMNode* node, int depth, std::ostringstream& out) {
  out << std::string(size_t(depth) * 2, ' ') << '{' << narrow(node->getNamespaceURI()) << '}'
      << narrow(node->getNodeName());
  std::vector<std::string> attributes;
  const xercesc::DOMNamedNodeMap* map = node->getAttributes();
  for (XMLSize_t i = 0; map && i < map->getLength(); ++i) {
    const xercesc::DOMNode* a = map->item(i);
    const std::string name = narrow(a->getNodeName());
    if (name == "xmlns" || name.rfind("xmlns:", 0) == 0) continue;
    attributes.push_back('{' + narrow(a->getNamespaceURI()) + '}' + narrow(a->getLocalName()) + "=\"" +
                         narrow(a->getNodeValue()) + '"');
  }
  std::sort(attributes.begin(), attributes.end());
  for (const auto& a : attributes) out << ' ' << a;
  std::string text;
  for (const xercesc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling())
    if (c->getNodeType() == xercesc::DOMNode::TEXT_NODE || c->getNodeType() == xercesc::DOMNode::CDATA_SECTION_NODE)
      text += narrow(c->getNodeValue());
  if (!blank(text)) out << " text=\"" << text << '"';
  out << '\n';
  for (const xercesc::DOMNode* c = node->getFirstChild(); c; c = c->getNextSibling())
    if (c->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) canonical(c, depth + 1, out);
}

}  // namespace

std::string Canonical(const std::string& document) {
  const xml::IStringStream_t input(document, {});
  const xml::Reader_t reader(input);
  std::ostringstream out;
  canonical(reader.Node().Get(), 0, out);
  return out.str();
}

Dom::Dom(const std::string& document, const xml::NamespaceTable_t& table)
    : mInput(std::make_unique<xml::IStringStream_t>(document, xml::NamespaceTable_t())),
      mReader(std::make_unique<xml::Reader_t>(*mInput)),
      mStream(std::make_unique<xml::IStringStream_t>(std::string(), table)) {}

Dom::~Dom() = default;

const xercesc::DOMNode* Dom::Root() const { return mReader->Node().Get(); }

const xercesc::DOMNode* Dom::First(const std::string& name) const {
  const xercesc::DOMElement* root = mReader->Node().Get();
  const xml::XercesString_t wanted = xml::WideToXerces(legacytest::Wide(name));
  xercesc::DOMNodeList* list = root->getElementsByTagName(wanted.c_str());
  return list && list->getLength() ? list->item(0) : nullptr;
}

std::string WriteElement(const xml::Element_t& element, const std::wstring& name, const xml::XercesString_t& ns) {
  xml::DomDocument_t document{xml::OptXercesString_t(ns), xml::OptXercesString_t(), u"Document"};
  xml::DomElement_t root = document.RootElement();
  element.AttachNodeTree(root, name);
  xml::OStringStream_t out;
  xml::Writer_t().Write(out, document);
  return out.Bytes();
}

}  // namespace tcxtest
