// Reading and validating documents, the DOM wrappers, and the parser's refusal to fetch anything.

#include "LegacyTestEnv.h"
#include "WIN/WIN_Encoding.h"
#include "WIN/WIN_Misc.h"
#include "XML/XML_Dom.h"
#include "XML/XML_Parser.h"
#include "XML/XML_Tree.h"

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>

namespace {

const std::string kFixtures = legacytest::XmlFixtures();
const xml::XercesString_t kActivityNs = u"urn:dodoze:test:activity";

// The program's resources point at the test schemas for the time of one test.
class LegacyXmlReadTest : public ::testing::Test {
 protected:
  legacytest::XmlFixtureResources mResources;

  static xml::NamespaceTable_t Table() {
    xml::NamespaceTable_t table;
    table[kActivityNs].schemaLocation = {L"", L"LegacyActivityTest.xsd"};
    table[u""].schemaLocation = {L"", L"LegacySettingsTest.xsd"};
    return table;
  }
  static std::wstring ParseError(const std::string& text, const xml::NamespaceTable_t& table) {
    try {
      const xml::IStringStream_t stream(text, table);
      const xml::Reader_t reader(stream);
    } catch (const xml::ParseException_t& e) {
      return e.Message();
    }
    return L"";
  }
};

TEST_F(LegacyXmlReadTest, NamespacedAndPlainDocumentsValidate) {
  const xml::IFileStream_t file(legacytest::Wide(kFixtures + "activity.xml"), Table());
  xml::Reader_t reader(file);
  const xml::DomElement_t root = reader.Node();
  EXPECT_EQ(root.NodeName(), u"Activities");
  EXPECT_EQ(root.Namespace().Value(), kActivityNs);
  EXPECT_FALSE(root.Prefix().IsKnown());
  ASSERT_TRUE(reader.Encoding().has_value());
  EXPECT_EQ(*reader.Encoding(), win::gcUtf8Encoding);
  const auto activities = xml::FindElementsByName(root.Get(), L"Activity");
  ASSERT_EQ(activities.size(), 1u);
  EXPECT_NE(xml::FindAttributeByName(activities[0], L"Sport"), nullptr);

  // UTF-8 without BOM or declaration, no namespace, a character beyond U+FFFF.
  const xml::IFileStream_t plain(legacytest::Wide(kFixtures + "settings.xml"), Table());
  xml::Reader_t settings(plain);
  EXPECT_FALSE(settings.Encoding().has_value());
  const auto* name = xml::FindElementByName(settings.Node().Get(), L"Name");
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(xml::XercesToWide(name->getTextContent()), L"Caf\u00E9 \U0001F600");

  // Handing the document over leaves the reader empty.
  xercesc::DOMDocument* taken = settings.Reset();
  EXPECT_FALSE(settings.Document().IsInitialized());
  xml::DomDocument_t owner(taken);
  EXPECT_EQ(owner.RootElement().NodeName(), u"Settings");
}

// A text that reaches the tree in many parts, and past a text block, is kept whole; names are
// found in both forms the bindings give them, and a name no element can have finds nothing.
TEST_F(LegacyXmlReadTest, TreeKeepsLongTextsWholeAndFindsNamesInEitherForm) {
  std::string value;
  std::u16string expected;
  for (int i = 0; i < 20000; ++i) {
    value += "ab&amp;c\xC3\xA9";
    expected += u"ab&c\u00E9";
  }
  const xml::IStringStream_t stream("<Settings><Name>" + value + "</Name><Count>7</Count></Settings>", Table());
  const xml::TreeReader_t reader(stream);
  const xml::Node_t* root = reader.Node();
  ASSERT_NE(root, nullptr);
  const xml::Node_t* name = xml::FindElementByName(root, std::u16string_view(u"Name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name, xml::FindElementByName(root, L"Name"));
  ASSERT_NE(name->Text(), nullptr);
  EXPECT_EQ(std::u16string(name->Text()), expected);
  const xml::Node_t* count = xml::FindElementByName(root, L"Count");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(std::u16string(count->Text()), u"7");
  EXPECT_EQ(xml::FindElementsByName(root, std::u16string_view(u"Count")).size(), 1u);
  for (const std::wstring& none : {std::wstring(L"Nam"), std::wstring(L"Names"), std::wstring(L"Na\0me", 5),
                                   std::wstring(L"Name\U0001F600"), std::wstring(L"Count", 4)})
    EXPECT_EQ(xml::FindElementByName(root, none), nullptr) << none.size();
  EXPECT_EQ(xml::FindAttributeByName(root, L"Name"), nullptr);
}

TEST_F(LegacyXmlReadTest, ErrorsCarryTheirPlace) {
  struct Case {
    const char* name;
    std::string text;
    const wchar_t* starts;
  };
  const Case cases[] = {
      {"not well formed", "<Settings><Name>x</Settings>", L"Fatal Error: \nFile Path: String Stream, line: 1, char: "},
      {"invalid against the plain schema", "<Settings><Name>x</Name><Count>many</Count></Settings>",
       L"Error: \nFile Path: String Stream, line: 1, char: "},
      {"wrong enumeration",
       "<Activities xmlns='urn:dodoze:test:activity'><Activity Sport='Swimming'><Id>2016-10-03T00:00:00Z</Id>"
       "<Lap StartTime='2016-10-03T00:00:00Z'><TotalTimeSeconds>1</TotalTimeSeconds></Lap></Activity></Activities>",
       L"Error: \nFile Path: String Stream"},
      {"empty", "", L"Fatal Error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring error = ParseError(c.text, Table());
    EXPECT_EQ(error.rfind(c.starts, 0), 0u) << legacytest::Narrow(error);
    EXPECT_NE(error.find(L"\nMessage: "), std::wstring::npos);
  }
  // Without a table nothing is validated, and a warning-free document reads.
  EXPECT_EQ(ParseError("<Settings><Count>many</Count></Settings>", {}), L"");
}

// A document that does not parse or validate is raised under the parser's own name and line,
// which the debug log's line shows.
TEST_F(LegacyXmlReadTest, AParseErrorNamesTheParserAndItsLine) {
  for (const std::string text :
       {"<Settings><Name>x</Settings>", "<Settings><Name>x</Name><Count>many</Count></Settings>"}) {
    SCOPED_TRACE(text);
    try {
      const xml::IStringStream_t stream(text, Table());
      const xml::Reader_t reader(stream);
      ADD_FAILURE() << "parsed";
    } catch (const xml::ParseException_t& e) {
      EXPECT_EQ(e.File(), "external/legacy-io/libs/XML/impl/XML_LSParser");
      EXPECT_EQ(e.Line(), 254);
    }
  }
}

TEST_F(LegacyXmlReadTest, MissingSchemaResourceIsTheResourceError) {
  xml::NamespaceTable_t table;
  table[u"urn:none"].schemaLocation = {L"", L"NoSuchSchema.xsd"};
  const xml::IStringStream_t stream("<a/>", table);
  EXPECT_THROW(xml::Reader_t reader(stream), fil::FileNotFound_t);
}

TEST_F(LegacyXmlReadTest, ExternalEntitiesReadAsEmptyAndBombsFail) {
  const std::string secret = legacytest::Root() + "/secret.txt";
  legacytest::WriteText(secret, "TOP-SECRET");
  const std::string doc =
      "<?xml version='1.0'?><!DOCTYPE Settings [<!ELEMENT Settings (Name,Count)>"
      "<!ELEMENT Name (#PCDATA)><!ELEMENT Count (#PCDATA)><!ENTITY e SYSTEM 'file://" +
      secret + "'><!ENTITY i 'inner'>]><Settings><Name>&e;-&i;</Name><Count>1</Count></Settings>";
  {
    const xml::IStringStream_t stream(doc, {});
    xml::Reader_t reader(stream);
    EXPECT_EQ(xml::XercesToWide(reader.Node().Get()->getTextContent()), L"-inner1");
  }
  // With cached schemas the parser refuses an internal subset; the file stays unread either way.
  const std::wstring refused = ParseError(doc, Table());
  EXPECT_NE(refused.find(L"internal subset"), std::wstring::npos);
  EXPECT_EQ(refused.find(L"TOP-SECRET"), std::wstring::npos);

  // Each level names the one below ten times: 10^9 expansions.
  std::string bomb = "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY a0 'xxxxxxxxxx'>";
  for (int i = 1; i < 10; ++i) {
    std::string body;
    for (int k = 0; k < 10; ++k) body += "&a" + std::to_string(i - 1) + ";";
    bomb += "<!ENTITY a" + std::to_string(i) + " '" + body + "'>";
  }
  bomb += "]><r>&a9;</r>";
  const auto start = std::chrono::steady_clock::now();
  const std::wstring error = ParseError(bomb, {});
  EXPECT_FALSE(error.empty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  if (xml::MemoryManager_t* memory = xml::Lib_t::Memory()) {
    EXPECT_LT(memory->Peak(), 1'000'000'000u);
  }
}

// Documents too large in shape are refused from their bytes as the parser reads them, and a
// document beyond the memory budget is the layer's own parse error, never the parser's
// out-of-memory exception.
TEST_F(LegacyXmlReadTest, DocumentsTooLargeInShapeOrMemoryAreParseErrors) {
  const auto element = [](int attributes) {
    std::string text = "<e";
    for (int i = 0; i < attributes; ++i) text += " a" + std::to_string(i) + "='1'";
    return text + "/>";
  };
  std::string deep;
  for (int i = 0; i < 1000000; ++i) deep += "<d>";
  struct Case {
    const char* name;
    std::string text;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {"100,000 attributes", "<r>" + element(100000) + "</r>", L"an element with more than 64 attributes"},
      {"a million deep", deep, L"elements nested more than 256 deep"},
      {"a 100 MB attribute", "<r a='" + std::string(100'000'000, 'x') + "'/>", L"an attribute value of more than"},
      {"a 100 MB text", "<r>" + std::string(100'000'000, 'x') + "</r>", L"a text of more than 10000000 bytes"},
      {"a text of 10 MB and a byte in three parts",
       "<r>" + std::string(5'000'000, 'x') + "<!-- -->" + std::string(4'000'000, 'y') + "<![CDATA[" +
           std::string(1'000'001, 'z') + "]]></r>",
       L"a text of more than 10000000 bytes"},
      {"a 100 MB comment", "<r><!--" + std::string(100'000'000, 'x') + "--></r>", L"a comment of more than"},
      {"a 100 MB entity", "<!DOCTYPE r [<!ENTITY e '" + std::string(100'000'000, 'x') + "'>]><r>&e;</r>",
       L"a literal of the DOCTYPE of more than"},
      {"a 100 MB default", "<!DOCTYPE r [<!ATTLIST r a CDATA '" + std::string(100'000'000, 'x') + "'>]><r/>",
       L"a literal of the DOCTYPE of more than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring error = ParseError(c.text, {});
    EXPECT_EQ(error.rfind(std::wstring(L"Document refused: ") + c.reason, 0), 0u)
        << legacytest::Narrow(error.substr(0, 200));
  }
  // The longest text a document may hold reads whole.
  EXPECT_EQ(ParseError("<r>" + std::string(10'000'000, 'x') + "</r>", {}), L"");
  // Within the limits, but the memory budget is spent already.
  const xml::Lib_t lib;
  xml::MemoryManager_t* memory = xml::Lib_t::Memory();
  ASSERT_NE(memory, nullptr);
  // Address space only: nothing touches it. What is left fits the document's copy, not its parse.
  void* taken = memory->allocate(1'000'000'000 - memory->BytesInUse() - 5'000'000);
  std::wstring error;
  EXPECT_NO_THROW(error = ParseError("<r a='" + std::string(4'000'000, 'x') + "'/>", {}));
  memory->deallocate(taken);
  EXPECT_EQ(error, L"Document refused: it needs more memory than the parser may take");
  // And the next document reads.
  EXPECT_EQ(ParseError("<r a='1'/>", {}), L"");
}

// Every way into the layer applies the same limits: the DOM reader and the bindings' tree
// reader, from memory and from a file, with and without schemas, and the parser itself.
TEST_F(LegacyXmlReadTest, EveryEntryPointRefusesTheSameHostileDocuments) {
  std::string deep;
  for (int i = 0; i < 1000000; ++i) deep += "<d>";
  std::string attributes = "<r";
  for (int i = 0; i < 100000; ++i) attributes += " a" + std::to_string(i) + "='1'";
  attributes += "/>";
  struct Case {
    const char* name;
    std::string text;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {"a 60 MB attribute", "<r a='" + std::string(60'000'000, 'x') + "'/>", L"an attribute value of more than"},
      // A name of the settings the schema lets be any text.
      {"a 60 MB text", "<Settings><Name>" + std::string(60'000'000, 'x') + "</Name><Count>1</Count></Settings>",
       L"a text of more than"},
      {"a million deep", deep, L"elements nested more than 256 deep"},
      {"100,000 attributes", attributes, L"an element with more than 64 attributes"},
  };
  const std::string file = legacytest::Root() + "/hostile.xml";
  using Read = std::function<void(const xml::IStream_t&)>;
  const std::pair<const char*, Read> readers[] = {
      {"Reader_t", [](const xml::IStream_t& stream) { xml::Reader_t reader(stream); }},
      {"TreeReader_t", [](const xml::IStream_t& stream) { xml::TreeReader_t reader(stream); }},
      {"LSParser_t",
       [](const xml::IStream_t& stream) {
         xml::LSParser_t parser;
         xml::DomDocument_t document(parser.Parse(stream.InputSource()));
       }},
  };
  for (const Case& c : cases) {
    legacytest::WriteText(file, c.text);
    for (const auto& table : {xml::NamespaceTable_t(), Table()})
      for (const auto& [name, read] : readers) {
        SCOPED_TRACE(std::string(c.name) + " through " + name + (table.empty() ? "" : " with schemas"));
        for (const bool fromFile : {false, true}) {
          std::wstring error;
          try {
            if (fromFile) read(xml::IFileStream_t(legacytest::Wide(file), table));
            else read(xml::IStringStream_t(c.text, table));
          } catch (const xml::ParseException_t& e) {
            error = e.Message();
          }
          EXPECT_EQ(error.rfind(std::wstring(L"Document refused: ") + c.reason, 0), 0u) << fromFile;
        }
      }
  }
}

namespace {
// An input of a caller's that never ends: a start tag whose blanks go on for ever.
class EndlessStream_t : public xercesc::BinInputStream {
 public:
  XMLFilePos curPos() const override { return mPos; }
  XMLSize_t readBytes(XMLByte* const toFill, const XMLSize_t maxToRead) override {
    for (XMLSize_t i = 0; i < maxToRead; ++i, ++mPos) toFill[i] = mPos == 0 ? '<' : mPos == 1 ? 'r' : ' ';
    return maxToRead;
  }
  const XMLCh* getContentType() const override { return nullptr; }

 private:
  XMLFilePos mPos = 0;
};
class EndlessInput_t : public xercesc::InputSource {
 public:
  xercesc::BinInputStream* makeStream() const override { return new EndlessStream_t; }
};
}  // namespace

// Any input, also one a caller makes, is read only up to the size of the largest document.
TEST_F(LegacyXmlReadTest, AnInputOfTheCallersIsReadUpToTheLargestDocument) {
  const xml::Lib_t lib;  // the parser's memory for the input made here
  xercesc::Wrapper4InputSource input(new EndlessInput_t, true);
  std::wstring error;
  try {
    const xml::Reader_t reader(&input, xml::NamespaceTable_t{});
  } catch (const xml::ParseException_t& e) {
    error = e.Message();
  }
  EXPECT_EQ(error,
            L"Document refused: a document of more than " + std::to_wstring(xml::gcMaxDocumentBytes) + L" bytes");
}

TEST_F(LegacyXmlReadTest, HintsAndExternalDtdsNeverConnect) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t length = sizeof(address);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  const std::string hinted = "<!DOCTYPE Settings SYSTEM '" + url +
                             "/s.dtd'><Settings xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                             "xsi:noNamespaceSchemaLocation='" +
                             url + "/s.xsd'><Name>x</Name><Count>1</Count></Settings>";
  const std::string namespaced =
      "<a:Activities xmlns:a='urn:dodoze:test:activity' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
      "xsi:schemaLocation='urn:dodoze:test:activity " +
      url + "/a.xsd'/>";
  for (const auto& text : {hinted, namespaced}) {
    for (const auto& table : {xml::NamespaceTable_t(), Table()}) {
      try {
        const xml::IStringStream_t stream(text, table);
        const xml::Reader_t reader(stream);
      } catch (const xml::Exception_t&) {}
    }
  }
  const int accepted = ::accept(listener, nullptr, nullptr);
  EXPECT_LT(accepted, 0) << "the parser connected to " << url;
  if (accepted >= 0) ::close(accepted);
  ::close(listener);
}

TEST_F(LegacyXmlReadTest, OrderedListLoadsSchemasInItsOwnOrder) {
  const xml::XercesString_t course = u"urn:dodoze:test:course", base = u"urn:dodoze:test:zbase";
  const std::pair<const wchar_t*, const wchar_t*> courseXsd{L"", L"LegacyOrderUser.xsd"},
      baseXsd{L"", L"LegacyOrderBase.xsd"};
  const std::string good = "<Course xmlns='urn:dodoze:test:course' Kind='Trail'/>";
  const std::string bad = "<Course xmlns='urn:dodoze:test:course' Kind='Sea'/>";

  // Key order puts the course schema first, before the type it borrows exists.
  xml::NamespaceTable_t table;
  table[course].schemaLocation = courseXsd;
  table[base].schemaLocation = baseXsd;
  EXPECT_THROW(xml::Reader_t(xml::IStringStream_t(good, {}).InputSource(), table), xml::Exception_t);

  xml::NamespaceList_t list;
  EXPECT_TRUE(list.Add(base, baseXsd));
  EXPECT_TRUE(list.Add(course, courseXsd));
  EXPECT_FALSE(list.Add(base, courseXsd));  // a namespace is listed once; the first entry stays
  ASSERT_EQ(list.Entries().size(), 2u);
  EXPECT_EQ(std::wstring(list.Entries()[0].second.second), L"LegacyOrderBase.xsd");

  const xml::IStringStream_t goodStream(good, {});
  xml::Reader_t reader(goodStream.InputSource(), list);
  EXPECT_EQ(reader.Node().NodeName(), u"Course");
  // The same reader validates the next document against the borrowed type.
  const xml::IStringStream_t badStream(bad, {});
  EXPECT_THROW(reader.Read(badStream.InputSource(), list), xml::ParseException_t);
}

TEST_F(LegacyXmlReadTest, NamespacesAreAddedOnlyWhenMissing) {
  xml::IStringStream_t stream("<a/>", Table());
  xml::NamespaceTable_t more;
  more[kActivityNs].schemaLocation = {L"", L"Other.xsd"};
  more[u"urn:new"].schemaLocation = {L"", L"New.xsd"};
  stream.AddNamespaces(more);
  EXPECT_EQ(std::wstring(stream.Namespaces().at(kActivityNs).schemaLocation.second), L"LegacyActivityTest.xsd");
  EXPECT_EQ(stream.Namespaces().size(), 3u);
}

TEST(LegacyXmlDomTest, DocumentsElementsAndLookups) {
  xml::DomDocument_t document(xml::OptXercesString_t(u"urn:t"), xml::OptXercesString_t(u"tc"), u"Root");
  xml::DomElement_t root = document.RootElement();
  EXPECT_EQ(root.NodeName(), u"tc:Root");
  xml::DomElement_t lap = document.CreateElementNS(root.Namespace(), root.Prefix(), u"Lap");
  root.AppendChild(lap);
  xml::DomElement_t bare = document.CreateElementNS(xml::OptXercesString_t(), xml::OptXercesString_t(), u"Lap");
  EXPECT_FALSE(bare.Namespace().IsKnown());
  root.AppendChild(bare);
  EXPECT_EQ(xml::FindElementByName(root.Get(), L"Lap"), lap.Get());
  EXPECT_EQ(xml::FindElementsByName(root.Get(), L"Lap").size(), 1u);

  lap.AddAttribute(L"xsi:type", L"Lap_t");
  lap.AddAttribute(L"xsi:type", L"Lap_t");
  EXPECT_THROW(lap.AddAttribute(L"xsi:type", L"Other_t"), glo::Assert_t);
  EXPECT_NE(xml::FindAttributeByName(lap.Get(), L"xsi:type"), nullptr);
  EXPECT_EQ(xml::FindAttributeByName(lap.Get(), L"type"), nullptr);

  // A viewing wrapper releases nothing.
  {
    xml::DomDocument_t view(root);
    EXPECT_EQ(view.Release(), nullptr);
    EXPECT_TRUE(view.IsInitialized());
  }
  EXPECT_EQ(document.RootElement().NodeName(), u"tc:Root");

  xml::DomDocument_t copy;
  copy.ReplaceRoot(root.Get());
  EXPECT_EQ(copy.RootElement().NodeName(), u"tc:Root");
  EXPECT_EQ(xml::FindElementsByName(copy.RootElement().Get(), L"Lap").size(), 1u);
  xercesc::DOMDocument* released = copy.Release();
  EXPECT_FALSE(copy.IsInitialized());
  released->release();
  EXPECT_THROW(copy.RootElement(), glo::Assert_t);
}

TEST(LegacyXmlDomTest, PatternsMatchWholeTexts) {
  EXPECT_TRUE(xml::MatchesPattern(L"123", L"[0-9]{3}"));
  EXPECT_FALSE(xml::MatchesPattern(L"1234", L"[0-9]{3}"));
  EXPECT_FALSE(xml::MatchesPattern(L"a123", L"[0-9]{3}"));
}

}  // namespace
