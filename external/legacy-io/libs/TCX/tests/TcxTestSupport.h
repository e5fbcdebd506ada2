#pragma once
// Shared pieces of the TCX bindings' tests: the registry of the TCX v2 schemas, the fixtures,
// reading and writing documents in memory, a document's canonical form, and the nodes of a
// document read for the bindings, to bind classes from directly.

#include "GLO/GLO_Exception.h"
#include "XML/XML_Parser.h"
#include "XML/XML_SchemaBuiltIn.h"
#include "XML/XML_Wildcard.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace tcxtest {

// Short names of the built-in value classes.
namespace values {
using Boolean = xml::SchemaBuiltIn_t<xml::booleanConverter_t>;
using DateTime = xml::SchemaBuiltIn_t<xml::dateTimeConverter_t>;
using Decimal = xml::SchemaBuiltIn_t<xml::decimalConverter_t>;
using Float = xml::SchemaBuiltIn_t<xml::floatConverter_t>;
using String = xml::SchemaBuiltIn_t<xml::stringConverter_t>;
using UByte = xml::SchemaBuiltIn_t<xml::unsignedByteConverter_t>;
using UInt = xml::SchemaBuiltIn_t<xml::unsignedIntConverter_t>;
using UShort = xml::SchemaBuiltIn_t<xml::unsignedShortConverter_t>;
}  // namespace values

// The registry of every schema bound.
xml::NamespaceTable_t Registry();
// The registries of the kinds of document: the entries of their schemas, merged in order.
struct Kind {
  std::string name;
  std::vector<std::string> prefixes;
  xml::NamespaceTable_t table;
};
std::vector<Kind> Kinds();

// The folder of the fixtures (with a trailing "/") and the text of one.
std::string FixturesFolder();
std::string Fixture(const std::string& name);
// The valid fixtures that the bindings read whole, relative to the folder.
std::vector<std::string> GoodFixtures();

// Parses and binds a document through the registry (validating against its schemas).
xml::WildcardPtr_t Read(const std::string& document, const xml::NamespaceTable_t& table);
// The document a root writes.
std::string Write(const xml::Wildcard_t& root);

// The document as one line per element: the element's namespace and qualified name, its
// attributes other than namespace declarations (sorted), and its text when not blank. Two
// documents with the same elements in the same order, the same attributes and texts have the
// same form, whatever their layout and namespace declarations.
std::string Canonical(const std::string& document);

// Where a failure is reported.
struct Site {
  std::string file;
  unsigned line;
};

// Runs `f` and expects it to raise `Exception` naming the site.
template <typename Exception = glo::Assert_t, typename F>
void ExpectFailureAt(F&& f, const Site& site) {
  try {
    f();
    ADD_FAILURE() << "nothing raised, expected " << site.file << ":" << site.line;
  } catch (const Exception& e) {
    EXPECT_EQ(e.File(), site.file);
    EXPECT_EQ(e.Line(), site.line);
  }
}

// A document parsed without a schema, to bind classes from its nodes directly, and a stream
// with the registry for their extension content.
class Dom {
 public:
  explicit Dom(const std::string& document, const xml::NamespaceTable_t& table = Registry());
  ~Dom();
  const xml::Node_t* Root() const;
  // The first element of that name anywhere below the root.
  const xml::Node_t* First(const std::string& name) const;
  const xml::IStream_t& Stream() const { return *mStream; }

 private:
  std::unique_ptr<xml::IStringStream_t> mInput;
  std::unique_ptr<xml::TreeReader_t> mReader;
  std::unique_ptr<xml::IStringStream_t> mStream;
};

// The XML of a complex binding written as the element `name` of an empty document in the
// namespace (no prefix).
std::string WriteElement(const xml::Element_t& element, const std::wstring& name, const xml::XercesString_t& ns);

}  // namespace tcxtest
