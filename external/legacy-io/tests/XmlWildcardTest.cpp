// Bindings chosen by namespace and name: reading, writing back, unknown elements left out.

#include "LegacyTestEnv.h"
#include "WIN/WIN_Misc.h"
#include "XML/XML_Wildcard.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <xercesc/dom/DOM.hpp>

namespace {

const std::string kFixtures = legacytest::XmlFixtures();

// The binding of the no-namespace Settings element.
class Settings_t : public xml::Wildcard_t {
 public:
  Settings_t(const xml::Node_t* node, const xml::IStream_t&) : Wildcard_t(node) {
    name = xml::XercesToWide(xml::FindElementByName(node, L"Name")->Text());
    count = xml::XercesToWide(xml::FindElementByName(node, L"Count")->Text());
  }
  Settings_t(std::wstring n, std::wstring c)
      : Wildcard_t(xml::OptXercesString_t(), xml::OptXercesString_t(u"LegacySettingsTest.xsd"),
                   xml::OptXercesString_t()),
        name(std::move(n)),
        count(std::move(c)) {}
  xml::XercesString_t LocalName() const override { return u"Settings"; }
  void AttachChildNodes(xml::DomElement_t& element) const override {
    xml::DomDocument_t document(element);
    for (const auto& [tag, text] : {std::pair{u"Name", name}, std::pair{u"Count", count}}) {
      xml::DomElement_t child = document.CreateElementNS(element.Namespace(), element.Prefix(), tag);
      child.AppendChild(document.CreateTextNode(xml::WideToXerces(text)));
      element.AppendChild(child);
    }
  }
  std::wstring name, count;
};

// A root that keeps one extension point.
class Holder_t : public xml::Wildcard_t {
 public:
  Holder_t(xml::Wildcards_t e)
      : Wildcard_t(xml::OptXercesString_t(u"urn:holder"), xml::OptXercesString_t(u"holder.xsd"),
                   xml::OptXercesString_t(u"h")),
        extensions(std::move(e)) {}
  xml::XercesString_t LocalName() const override { return u"Holder"; }
  void AttachChildNodes(xml::DomElement_t& element) const override { extensions.MakeWildcardNodes(element); }
  xml::Wildcards_t extensions;
};

class LegacyXmlWildcardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mTable[u""].schemaLocation = {L"", L"LegacySettingsTest.xsd"};
    mTable[u""].factories[u"Settings"] = std::make_shared<xml::WildcardFactory_t<Settings_t>>();
  }
  legacytest::XmlFixtureResources mResources;
  xml::NamespaceTable_t mTable;
};

TEST_F(LegacyXmlWildcardTest, RootBindingReadsAndWritesBack) {
  const xml::IFileStream_t in(legacytest::Wide(kFixtures + "settings.xml"), mTable);
  glo::Optional_t<uint32_t> encoding;
  const xml::WildcardPtr_t root = xml::ReadWildcard(in, encoding);
  Settings_t& settings = root.Make<Settings_t>();
  EXPECT_EQ(settings.count, L"3");
  EXPECT_FALSE(encoding.has_value());
  EXPECT_THROW(root.Make<Holder_t>(), std::bad_cast);
  EXPECT_THROW(xml::WildcardPtr_t().Make<Settings_t>(), glo::Assert_t);

  const std::string out = legacytest::Root() + "/settings-out.xml";
  Settings_t(L"written", L"7").Write(*std::make_unique<xml::OFileStream_t>(legacytest::Wide(out)));
  const std::string text = legacytest::ReadText(out);
  EXPECT_NE(text.find("xsi:noNamespaceSchemaLocation=\"LegacySettingsTest.xsd\""), std::string::npos) << text;
  // What it wrote validates against its schema.
  const xml::IFileStream_t back(legacytest::Wide(out), mTable);
  EXPECT_EQ(xml::ReadWildcard(back, encoding).Make<Settings_t>().name, L"written");
}

TEST_F(LegacyXmlWildcardTest, UnknownElementsVanishOnWrite) {
  // Without a table every element is unknown, and writing it back writes nothing.
  const xml::IStringStream_t plain("<Settings><Name>x</Name><Count>1</Count></Settings>", {});
  glo::Optional_t<uint32_t> encoding;
  const xml::WildcardPtr_t unknown = xml::ReadWildcard(plain, encoding);
  EXPECT_NE(dynamic_cast<xml::UnknownWildcard_t*>(unknown.Get()), nullptr);

  // An extension point with a known element between two unknown ones.
  const xml::IStringStream_t source(
      "<Ext><Other xmlns='urn:other'/><Settings><Name>kept</Name><Count>2</Count></Settings><Unregistered/></Ext>", {});
  const xml::TreeReader_t reader(source);
  const xml::IStringStream_t lookup("<x/>", mTable);  // the table the bindings come from
  xml::Wildcards_t extensions(reader.Node(), lookup);
  ASSERT_EQ(extensions.Elements().size(), 3u);

  const std::string out = legacytest::Root() + "/holder-out.xml";
  {
    xml::OFileStream_t stream(legacytest::Wide(out));
    Holder_t(extensions).Write(stream);
  }
  const std::string text = legacytest::ReadText(out);
  EXPECT_NE(text.find("<Settings>"), std::string::npos) << text;
  EXPECT_NE(text.find("kept"), std::string::npos);
  EXPECT_EQ(text.find("Other"), std::string::npos);
  EXPECT_EQ(text.find("Unregistered"), std::string::npos);
  // The holder's own location; the bound child was read, so it has none.
  EXPECT_NE(text.find("xsi:schemaLocation=\"urn:holder holder.xsd\""), std::string::npos) << text;

  // An unknown root writes no file at all.
  const std::string none = legacytest::Root() + "/unknown-out.xml";
  {
    xml::OFileStream_t stream(legacytest::Wide(none));
    unknown->Write(stream);
  }
  EXPECT_FALSE(std::filesystem::exists(none));
}

}  // namespace
