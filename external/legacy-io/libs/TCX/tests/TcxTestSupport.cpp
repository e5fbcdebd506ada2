#include "TcxTestSupport.h"

#include "LegacyTestEnv.h"
#include "TCX/TCX_Schemas.h"
#include "XML/XML_Writer.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <vector>
#include <xercesc/dom/DOM.hpp>

namespace tcxtest {

namespace {

xml::NamespaceTable_t merged(const std::vector<std::string>& prefixes) {
  xml::NamespaceTable_t table;
  for (const auto& prefix : prefixes) {
    const xml::NamespaceTable_t entry = tcx::Namespaces(prefix);
    table.insert(entry.begin(), entry.end());
  }
  return table;
}

}  // namespace

xml::NamespaceTable_t Registry() { return merged(tcx::SchemaPrefixes()); }

std::vector<Kind> Kinds() {
  const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
      {"whole database",
       {"tc1", "tc2", "wd1", "wx1", "hd1", "up1", "up2", "upx1", "upx2", "ua1", "ax1", "ax2", "ag1", "cx1", "nlf1",
        "nlfc1", "nlfcb1"}},
      {"history", {"hd1", "tc1", "tc2", "nlfc1", "ax1", "ax2"}},
      {"course", {"tc1", "tc2", "cx1", "ax2"}},
      {"activity goals", {"tc2", "ag1"}},
      {"user profile", {"tc2", "up1", "up2", "upx1", "nlfcb1", "upx2"}},
      {"fitness assessment", {"tc1", "nlf1"}},
      {"workout", {"wd1", "tc1", "tc2", "wx1"}},
  };
  std::vector<Kind> out;
  for (const auto& [name, prefixes] : kinds) out.push_back({name, prefixes, merged(prefixes)});
  return out;
}

std::string FixturesFolder() { return TCX_FIXTURES; }

std::string Fixture(const std::string& name) { return legacytest::ReadText(FixturesFolder() + name); }

std::vector<std::string> GoodFixtures() {
  std::vector<std::string> names;
  for (const char* folder : {"", "roots/"})
    for (const auto& entry : std::filesystem::directory_iterator(FixturesFolder() + folder))
      if (entry.is_regular_file()) names.push_back(folder + entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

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
      mReader(std::make_unique<xml::TreeReader_t>(*mInput)),
      mStream(std::make_unique<xml::IStringStream_t>(std::string(), table)) {}

Dom::~Dom() = default;

const xml::Node_t* Dom::Root() const { return mReader->Node(); }

namespace {

// The first element of that name below the node, in document order.
const xml::Node_t* firstBelow(const xml::Node_t* node, const xml::XercesString_t& name) {
  for (const xml::Node_t* child = node->FirstChild(); child; child = child->NextSibling()) {
    if (child->Kind() == xml::Node_t::Kind_t::eAttribute) continue;
    if (child->IsElement() && name == child->Name()) return child;
    if (const xml::Node_t* found = firstBelow(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

const xml::Node_t* Dom::First(const std::string& name) const {
  return firstBelow(mReader->Node(), xml::WideToXerces(legacytest::Wide(name)));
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
