// Schema-validating parses of arbitrary bytes (against a table with a namespaced and a
// no-namespace schema, and without a table), then every value converter on the texts and
// attribute values of the document. Failures must be the XML layer's exceptions or glo ones.
#include "GLO/GLO_Exception.h"
#include "WIN/WIN_Misc.h"
#include "XML/XML_Converters.h"
#include "XML/XML_Parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <xercesc/dom/DOM.hpp>

namespace {

const xml::NamespaceTable_t& table() {
  static const xml::NamespaceTable_t t = [] {
    win::ApplicationInfo_t info = win::ApplicationInfo();
    info.resourcesFolder = LEGACY_XML_SCHEMAS;
    win::SetApplicationInfo(info);
    xml::NamespaceTable_t out;
    out[u"urn:dodoze:test:activity"].schemaLocation = {L"", L"LegacyActivityTest.xsd"};
    out[u""].schemaLocation = {L"", L"LegacySettingsTest.xsd"};
    return out;
  }();
  return t;
}

void convert(const xml::XercesString_t& text) {
  auto attempt = [](auto&& f) {
    try {
      f();
    } catch (const xml::Exception_t&) {}
  };
  xml::Bytes_t bytes;
  int8_t b = 0;
  uint8_t u = 0;
  glo::Time_t t(int64_t(0));
  glo::TimeSpan_t span;
  attempt([&] { xml::hexBinaryConverter_t::TextToData(text, bytes); });
  attempt([&] {
    xml::base64BinaryConverter_t::TextToData(text, bytes);
    xml::base64BinaryConverter_t::DataToText(bytes);
  });
  attempt([&] { xml::byteConverter_t::TextToData(text, b); });
  attempt([&] { xml::unsignedByteConverter_t::TextToData(text, u); });
  attempt([&] {
    xml::dateTimeConverter_t::TextToData(text, t);
    xml::dateTimeConverter_t::DataToText(t);
  });
  attempt([&] {
    xml::durationConverter_t::TextToData(text, span);
    xml::durationConverter_t::DataToText(span);
  });
}

void visit(const xercesc::DOMNode* node, int depth) {
  if (!node || depth > 256) return;
  if (const xercesc::DOMNamedNodeMap* attributes = node->getAttributes())
    for (XMLSize_t i = 0; i < attributes->getLength(); ++i) convert(attributes->item(i)->getNodeValue());
  if (node->getNodeType() == xercesc::DOMNode::TEXT_NODE) convert(node->getNodeValue());
  for (const xercesc::DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling())
    visit(child, depth + 1);
}

void parse(const std::string& bytes, const xml::NamespaceTable_t& namespaces) {
  try {
    const xml::IStringStream_t stream(bytes, namespaces);
    xml::Reader_t reader(stream);
    visit(reader.Node().Get(), 0);
    reader.Encoding();
  } catch (const xml::Exception_t&) {}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  parse(bytes, table());
  parse(bytes, {});
  convert(xml::XercesString_t(bytes.begin(), bytes.end()));
  return 0;
}
