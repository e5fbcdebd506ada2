// Writing documents: the file's form, the temporary name, schema locations.

#include "LegacyTestEnv.h"
#include "XML/XML_Dom.h"
#include "XML/XML_Parser.h"
#include "XML/XML_Writer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>

namespace {

TEST(LegacyXmlWriteTest, Utf8WithoutBomIndentedAndRenamedWhenComplete) {
  const std::string folder = legacytest::MakeFolder("written");
  const std::string path = folder + "/doc.xml";
  legacytest::WriteText(path, "old content");
  xml::DomDocument_t document(xml::OptXercesString_t(u"urn:a"), xml::OptXercesString_t(), u"Root");
  xml::DomElement_t root = document.RootElement();
  xml::DomElement_t child = document.CreateElementNS(root.Namespace(), root.Prefix(), u"Name");
  child.AppendChild(document.CreateTextNode(xml::WideToXerces(L"Caf\u00E9 \U0001F600")));
  root.AppendChild(child);
  xml::SchemaLocations_t locations;
  locations.Add(xml::OptXercesString_t(u"urn:b"), xml::OptXercesString_t(u"b.xsd"));
  locations.Add(xml::OptXercesString_t(u"urn:a"), xml::OptXercesString_t(u"first.xsd"));
  locations.Add(xml::OptXercesString_t(u"urn:a"), xml::OptXercesString_t(u"a.xsd"));
  locations.Add(xml::OptXercesString_t(u"urn:c"), xml::OptXercesString_t());
  locations.AddLocationsToElement(root);
  EXPECT_THROW(locations.AddLocationsToElement(root), glo::Assert_t);

  {
    xml::OFileStream_t out(legacytest::Wide(path));
    // Until the document is complete the old file stays as it was.
    EXPECT_EQ(legacytest::ReadText(path), "old content");
    xml::Writer_t().Write(out, document);
  }
  const std::string text = legacytest::ReadText(path);
  ASSERT_GE(text.size(), 5u);
  EXPECT_EQ(text.rfind("<?xml", 0), 0u);  // no byte-order mark
  EXPECT_NE(text.find("encoding=\"UTF-8\""), std::string::npos);
  EXPECT_NE(text.find("\n  <Name>Caf\xC3\xA9 \xF0\x9F\x98\x80</Name>"), std::string::npos) << text;
  EXPECT_NE(text.find("xsi:schemaLocation=\"urn:a a.xsd urn:b b.xsd\""), std::string::npos) << text;
  EXPECT_EQ(text.find("urn:c"), std::string::npos);
  EXPECT_EQ(text.find("noNamespaceSchemaLocation"), std::string::npos);
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u);  // no temporary file left

  // It reads back.
  const xml::IFileStream_t in(legacytest::Wide(path), {});
  xml::Reader_t reader(in);
  const xercesc::DOMNode* name = xml::FindElementByName(reader.Node().Get(), L"Name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(xml::XercesToWide(name->getTextContent()), L"Caf\u00E9 \U0001F600");
}

TEST(LegacyXmlWriteTest, NoNamespaceLocationAndEmptySet) {
  xml::DomDocument_t document(xml::OptXercesString_t(), xml::OptXercesString_t(), u"Settings");
  xml::DomElement_t root = document.RootElement();
  xml::SchemaLocations_t().AddLocationsToElement(root);
  EXPECT_FALSE(root.HasAttributeWithName(L"xmlns:xsi"));
  xml::SchemaLocations_t only;
  only.Add(xml::OptXercesString_t(), xml::OptXercesString_t(u"s.xsd"));
  only.AddLocationsToElement(root);
  EXPECT_EQ(root.GetAttributeWithName(L"xsi:noNamespaceSchemaLocation"), L"s.xsd");
  EXPECT_EQ(root.GetAttributeWithName(L"xmlns:xsi"), L"http://www.w3.org/2001/XMLSchema-instance");
  EXPECT_FALSE(root.HasAttributeWithName(L"xsi:schemaLocation"));
}

TEST(LegacyXmlWriteTest, FailedWritesLeaveNothingBehind) {
  // A folder that does not exist cannot take the file.
  EXPECT_THROW(xml::OFileStream_t(legacytest::Wide(legacytest::Root() + "/no/such/folder/doc.xml")), xml::Exception_t);
  // A stream dropped before its document is written removes its temporary file.
  const std::string folder = legacytest::MakeFolder("abandoned");
  { xml::OFileStream_t out(legacytest::Wide(folder + "/doc.xml")); }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // A document the serializer refuses (a text no XML can hold) fails the write, and the path
  // is not created.
  xml::DomDocument_t document(xml::OptXercesString_t(), xml::OptXercesString_t(), u"Root");
  xml::DomElement_t root = document.RootElement();
  root.AppendChild(document.CreateTextNode(xml::XercesString_t{u'a', 0xD800, u'b'}));
  {
    xml::OFileStream_t out(legacytest::Wide(folder + "/bad.xml"));
    EXPECT_THROW(xml::Writer_t().Write(out, document), xml::Exception_t);
  }
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
