// TCX documents from arbitrary bytes, through a stream with every registered schema: parsed,
// validated, bound and written back; and the same bytes parsed without validation and bound
// straight from the DOM, as a document that reached the bindings unchecked would be. Failures
// must be exceptions of the legacy layer (or std::bad_cast from a root of another class).
#include "GLO/GLO_Exception.h"
#include "TCX/TCX_Schemas.h"
#include "TCX/TCX_Streams.h"
#include "XML/XML_Wildcard.h"
#include "XML/XML_Writer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <xercesc/dom/DOM.hpp>

namespace {

// Every schema bound.
const xml::NamespaceTable_t& registry() {
  static const xml::NamespaceTable_t table = [] {
    xml::NamespaceTable_t out;
    for (const auto& prefix : tcx::SchemaPrefixes()) {
      const xml::NamespaceTable_t entry = tcx::Namespaces(prefix);
      out.insert(entry.begin(), entry.end());
    }
    return out;
  }();
  return table;
}

void writeBack(const xml::WildcardPtr_t& root) {
  if (!root) return;
  xml::OStringStream_t out;
  root->Write(out);
}

void validated(const std::string& bytes) {
  try {
    xml::Document_t document;
    document.Read(tcx::IStringStream_t(bytes, registry()));
    writeBack(document.Root());
  } catch (const glo::Exception_t&) {}
}

void unchecked(const std::string& bytes) {
  try {
    const tcx::IStringStream_t input(bytes, {});
    const xml::TreeReader_t reader(input);
    const xml::Node_t* root = reader.Node();
    const XMLCh* uri = root->NamespaceURI();
    const auto entry = registry().find(uri ? xml::XercesString_t(uri) : xml::XercesString_t());
    if (entry == registry().end() || !root->LocalName()) return;
    const auto factory = entry->second.factories.find(xml::XercesString_t(root->LocalName()));
    if (factory == entry->second.factories.end()) return;
    const tcx::IStringStream_t stream(std::string(), registry());
    writeBack(factory->second->Make(root, stream));
  } catch (const glo::Exception_t&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  validated(bytes);
  unchecked(bytes);
  return 0;
}
