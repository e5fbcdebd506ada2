#include "XML/XML_Wildcard.h"

#include "GLO/GLO_Assert.h"

#include <xercesc/dom/DOM.hpp>

namespace xml {

namespace {
const std::wstring kSchemaLocationsKey = L"SchemaLocations";
// Where an extension list reports a missing node.
constexpr const char* kWildcardsFile = "external/legacy-io/libs/XML/impl/XML_Wildcards";
}  // namespace

Wildcard_t* WildcardPtr_t::operator->() const {
  glo::Assert(mWildcard != nullptr, __FILE__, __LINE__);
  return mWildcard.get();
}

namespace {
std::shared_ptr<const SharedNames_t> noNames() {
  static const std::shared_ptr<const SharedNames_t> none = std::make_shared<const SharedNames_t>();
  return none;
}
}  // namespace

Wildcard_t::Wildcard_t(const Node_t* node) : mNames(node ? node->Shared() : noNames()) {}

Wildcard_t::Wildcard_t(const OptXercesString_t& ns, const OptXercesString_t& schemaLocation,
                       const OptXercesString_t& prefix)
    : mNames(std::make_shared<const SharedNames_t>(SharedNames_t{ns, schemaLocation, prefix})) {}

void Wildcard_t::Write(OStream_t& stream) const { WriteWithLocations(stream, SchemaLocations_t()); }

void Wildcard_t::WriteWithLocations(OStream_t& stream, const SchemaLocations_t& streamed) const {
  DomDocument_t document(Namespace(), Prefix(), LocalName());
  DomElement_t root = document.RootElement();
  SchemaLocations_t locations = streamed;
  locations.Add(Namespace(), SchemaLocation());
  root.UserData(kSchemaLocationsKey, &locations);
  AttachChildNodes(root);
  root.UserData(kSchemaLocationsKey, nullptr);
  locations.AddLocationsToElement(root);
  Writer_t().Write(stream, document);
}

void Wildcard_t::AttachNodeTree(DomElement_t& parent) const {
  DomDocument_t document(parent);
  DomElement_t root = document.RootElement();
  DomElement_t element = document.CreateElementNS(Namespace(), Prefix(), LocalName());
  // Outside a Write of the root binding there is no set to record the location in.
  if (SchemaLocations_t* locations = root.UserData(kSchemaLocationsKey)) locations->Add(Namespace(), SchemaLocation());
  parent.AppendChild(element);
  AttachChildNodes(element);
}

WildcardPtr_t BindWildcard(const IStream_t& stream, const Node_t* node) {
  if (!stream.Namespaces().empty()) {
    glo::Assert(node != nullptr, __FILE__, __LINE__);
    if (node->LocalName()) {
      if (const WildcardFactoryBase_t* factory = stream.Factory(node->NamespaceView(), node->LocalNameView()))
        return factory->Make(node, stream);
    }
  }
  return WildcardPtr_t(std::make_shared<UnknownWildcard_t>(node));
}

WildcardPtr_t ReadWildcard(const IStream_t& stream, glo::Optional_t<uint32_t>& encoding) {
  const TreeReader_t reader(stream);
  encoding = reader.Encoding();
  return BindWildcard(stream, reader.Node());
}

void Document_t::Read(const IStream_t& stream) {
  glo::Optional_t<uint32_t> encoding;
  WildcardPtr_t root = ReadWildcard(stream, encoding);
  mRoot = std::move(root);
  mEncoding = encoding;
}

Wildcards_t::Wildcards_t(const Node_t* node, const IStream_t& stream) {
  glo::Assert(node != nullptr, kWildcardsFile, 40);
  for (const Node_t* child = node->FirstChild(); child; child = child->NextSibling()) {
    if (!child->IsElement()) continue;
    WildcardPtr_t bound = BindWildcard(stream, child);
    if (bound) mElements.push_back(std::move(bound));
  }
}

void Wildcards_t::MakeWildcardNodes(DomElement_t& parent) const {
  for (const auto& element : mElements) {
    glo::Assert(bool(element), __FILE__, __LINE__);
    element->AttachNodeTree(parent);
  }
}

}  // namespace xml
