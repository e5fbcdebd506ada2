// The counter against documents made here: what it counts, what it leaves to the parser, and
// that a document fed in pieces counts as the whole.

#include "external/xml-limits/XmlLimits.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using xmllimits::Counter;
using xmllimits::Limits;
using xmllimits::withinLimits;

std::string element(int attributes, const std::string& value = "1") {
  std::string text = "<e";
  for (int i = 0; i < attributes; ++i) text += " a" + std::to_string(i) + "=\"" + value + "\"";
  return text + "/>";
}

std::string repeated(const std::string& part, int times) {
  std::string text;
  text.reserve(part.size() * size_t(times));
  for (int i = 0; i < times; ++i) text += part;
  return text;
}

std::string nested(int depth) { return repeated("<d>", depth) + repeated("</d>", depth); }

// The text in UTF-16 (ASCII only), little or big endian, with or without an order mark.
std::string wide(const std::string& text, bool bigEndian, bool mark) {
  std::string out;
  if (mark) out += bigEndian ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
  for (char c : text) {
    if (bigEndian) out.push_back('\0');
    out.push_back(c);
    if (!bigEndian) out.push_back('\0');
  }
  return out;
}

// The document fed in pieces of a few sizes is refused as the whole is, with the same reason.
void expectPiecesCountAsTheWhole(const std::string& document, const Limits& limits) {
  std::string whole;
  const bool within = withinLimits(document, limits, &whole);
  for (const size_t piece : {size_t(1), size_t(3), size_t(7)}) {
    Counter counter(limits);
    bool ok = true;
    for (size_t at = 0; at < document.size() && ok; at += piece) ok = counter.feed(document.substr(at, piece));
    EXPECT_EQ(ok, within) << document.substr(0, 80) << " in pieces of " << piece;
    EXPECT_EQ(counter.message(), whole) << document.substr(0, 80) << " in pieces of " << piece;
  }
}

struct Case {
  const char* name;
  std::string document;
  const char* refusal;  // the start of the message, nullptr when within the limits
};

TEST(XmlLimits, CountsTheMarkupAndNothingElse) {
  const Limits limits;
  const std::string equals = repeated("=", 500);
  const Case cases[] = {
      {"a small description", "<?xml version=\"1.0\"?><Device a=\"1\"><Model x='2'>Forelan</Model></Device>", nullptr},
      {"64 attributes", "<r>" + element(64) + "</r>", nullptr},
      {"65 attributes", "<r>" + element(65) + "</r>", "an element with more than 64 attributes"},
      {"65 attributes on the root", element(65), "an element with more than 64 attributes"},
      {"100,000 attributes", element(100000), "an element with more than 64 attributes"},
      {"250,000 elements", "<r>" + repeated("<e/>", 249999) + "</r>", nullptr},
      {"250,001 elements", "<r>" + repeated("<e/>", 250000) + "</r>", "a document with more than 250000 elements"},
      {"250,001 attributes", "<r>" + repeated(element(50), 5001) + "</r>", "a document with more than 250000 attr"},
      {"256 deep", nested(256), nullptr},
      {"257 deep", nested(257), "elements nested more than 256 deep"},
      {"a million deep", nested(1000000), "elements nested more than 256 deep"},
      {"siblings are not depth", "<r>" + repeated("<a></a>", 1000) + "</r>", nullptr},
      {"closed tags are not depth", "<r>" + repeated("<e a='1'/><e b=\"/\" /><e/>", 300) + "</r>", nullptr},
      {"'=' in values, text, comments, CDATA and instructions",
       "<r a=\"" + equals + "\" b='>" + equals + "'>" + equals + "<!-- <x " + equals + "> --><![CDATA[<y " + equals +
           ">]]><?pi " + equals + "?></r>",
       nullptr},
      {"a value of 10,000,000 bytes", "<r a='" + std::string(10000000, 'x') + "'/>", nullptr},
      {"a value of 10,000,001 bytes", "<r a='" + std::string(10000001, 'x') + "'/>",
       "an attribute value of more than 10000000 bytes"},
      {"a long value after many whole tags",
       "<r>" + repeated("<e a='1'>t\xC3\xA9xt</e>", 1000) + "<e a='" + std::string(10000001, 'x') + "'/></r>",
       "an attribute value of more than 10000000 bytes"},
      {"tags in CDATA and comments between whole tags",
       "<r>" + repeated("<e a='1'/><![CDATA[" + element(65) + "]]><!--" + element(65) + "-->", 100) + "</r>", nullptr},
      {"a comment does not end at its own opening", "<r><!--> " + element(65) + " --></r>", nullptr},
      {"a tag after a comment counts", "<r><!-- x -->" + element(65) + "</r>", "an element with more than 64"},
      {"UTF-16LE with a mark", wide("<r>" + element(65) + "</r>", false, true), "an element with more than 64"},
      {"UTF-16BE without a mark", wide("<?xml version='1.0' encoding='UTF-16'?>" + element(65), true, false),
       "an element with more than 64"},
      {"UTF-16 within", wide("<?xml version='1.0' encoding='UTF-16'?><r>" + element(3) + "</r>", false, true), nullptr},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" + element(65), "an element with more than 64"},
      {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a='\xE9'/>", nullptr},
      {"UTF-7", "<?xml version=\"1.0\" encoding=\"UTF-7\"?><r/>", "a document in the encoding \"UTF-7\""},
      {"EBCDIC", std::string("\x4C\x6F\xA7\x94\x93\x40", 6), "a document in EBCDIC"},
      {"UTF-8 declared in UTF-16", wide("<?xml version='1.0' encoding='UTF-8'?><r/>", false, true),
       "a document in the encoding \"UTF-8\""},
      {"an internal subset with a few defaults",
       "<!DOCTYPE r [<!ATTLIST r a CDATA #IMPLIED b CDATA 'x' c (y|z) #REQUIRED>]><r/>", nullptr},
      {"65 defaults in the internal subset", "<!DOCTYPE r [<!ATTLIST r " + repeated("x CDATA 'v' ", 65) + ">]><r/>",
       "a DOCTYPE that declares more than 64"},
      {"an entity full of attributes", "<!DOCTYPE r [<!ENTITY e \"" + element(65) + "\">]><r>&e;</r>",
       "a DOCTYPE that declares more than 64"},
      {"markup after the subset counts", "<!DOCTYPE r [<!-- ]> -->]>" + element(65), "an element with more than 64"},
      {"a text of 10,000,000 bytes", "<r>" + std::string(10000000, 'x') + "</r>", nullptr},
      {"a text of 10,000,001 bytes", "<r>" + std::string(10000001, 'x') + "</r>", "a text of more than 10000000 bytes"},
      {"texts of tags beside each other",
       "<r><a>" + std::string(6000000, 'x') + "</a>" + std::string(6000000, 'y') + "<b/>" + std::string(6000000, 'z') +
           "</r>",
       nullptr},
      {"a text around a comment and a CDATA section",
       "<r>" + std::string(4000000, 'x') + "<!-- c -->" + std::string(4000000, 'y') + "<![CDATA[" +
           std::string(4000000, 'z') + "]]></r>",
       "a text of more than 10000000 bytes"},
      {"a comment of 10,000,001 bytes", "<r><!--" + std::string(10000001, 'x') + "--></r>",
       "a comment of more than 10000000 bytes"},
      {"an instruction of 10,000,001 bytes", "<r><?pi " + std::string(10000000, 'x') + "?></r>",
       "a processing instruction of more than 10000000 bytes"},
      {"an entity's text of 10,000,001 bytes",
       "<!DOCTYPE r [<!ENTITY e \"" + std::string(10000001, 'x') + "\">]><r>&e;</r>",
       "a literal of the DOCTYPE of more than 10000000 bytes"},
      {"a default of 10,000,001 bytes", "<!DOCTYPE r [<!ATTLIST r a CDATA '" + std::string(10000001, 'x') + "'>]><r/>",
       "a literal of the DOCTYPE of more than 10000000 bytes"},
  };
  for (const Case& c : cases) {
    std::string message;
    const bool within = withinLimits(c.document, limits, &message);
    if (!c.refusal) {
      EXPECT_TRUE(within) << c.name << ": " << message;
      continue;
    }
    EXPECT_FALSE(within) << c.name;
    EXPECT_EQ(message.rfind(c.refusal, 0), 0u) << c.name << ": " << message;
  }
}

TEST(XmlLimits, PiecesCountAsTheWhole) {
  const std::string documents[] = {
      "<r>" + element(64) + element(65) + "</r>",
      wide("<r>" + element(65) + "</r>", true, true),
      "<!DOCTYPE r [<!ATTLIST r " + repeated("x CDATA #IMPLIED ", 65) + ">]><r/>",
      nested(300),
      "<r>" + repeated("<e a='1'/><e b=\"/\" /><e/>", 300) + "</r>",
      "<r>" + repeated("<e a='1'>t\xC3\xA9</e><!-- c --><![CDATA[x]]>", 100) + element(65) + "</r>",
  };
  for (const std::string& document : documents) expectPiecesCountAsTheWhole(document, Limits{});
}

// Byte documents are read in runs, wide ones unit by unit: both readings count the markup alike
// (a value's length is in bytes, so it is left out here).
TEST(XmlLimits, ByteDocumentsCountAsTheirWideForm) {
  Limits limits;
  limits.attributesPerElement = 3;
  limits.depth = 4;
  const std::string documents[] = {
      "<r><e a='1' b=\"2\" c='3'/></r>",
      "<r><e a='1' b=\"2\" c='3' d='4'/></r>",
      "<r><e a='a=b' b=\"x'y\"/><e a = '>' /></r>",
      "<a><b><c><d></d></c></b></a>",
      "<a><b><c><d><e/></d></c></b></a>",
      "<a><b><c><d><e></e></d></c></b></a>",
      "<a><b><c><d/><d /><d x='/'/></c></b></a>",
      "<r a=\"1234567'\"/>",
      "<r><!-- <e a='1' b='2' c='3' d='4'/> --><?pi a=b c=d e=f g=h?><![CDATA[<e a b c d>]]></r>",
      "<?xml version='1.0'?><r>text < <e/></r>",
      "<r></r ><e a='1'\n b='2'\tc='3'/></r>",
      "<!DOCTYPE r [<!ATTLIST r x CDATA 'v'>]><r/>",
      "<r><e a='1'>t\xC3\xA9xt</e><e a='1'>x</e><e a='1' b='2' c='3' d='4'/></r>",
      "<r><![CDATA[</r><e a='1' b='2' c='3' d='4'/>]]><!-- <e a b c d> --><a><b><c/></b></a></r>",
      "<r><e a='1' b='2' c='3'>a > b = c ' d</e><e x=\"<\" y='>'/><e a = '1'></e ></r>",
      "<a><b></b><c><d></d></c></a><a><b><c><d><e></e></d></c></b></a>",
      "<r><e a='1'/><? pi ?><!DOCTYPE x><e a='1' b='2' c='3'/><!x><e a='1' b='2' c='3' d='4'/></r>",
  };
  for (const std::string& document : documents) {
    std::string narrow, wideMessage;
    const bool within = withinLimits(document, limits, &narrow);
    EXPECT_EQ(within, withinLimits(wide(document, false, true), limits, &wideMessage)) << document;
    EXPECT_EQ(narrow, wideMessage) << document;
  }
}

TEST(XmlLimits, LimitsOfTheCaller) {
  Limits limits;
  limits.attributesPerElement = 2;
  limits.elementsPerDocument = 3;
  EXPECT_TRUE(withinLimits("<r><e a='1' b='2'/><e/></r>", limits));
  EXPECT_FALSE(withinLimits("<r><e a='1' b='2' c='3'/></r>", limits));
  EXPECT_FALSE(withinLimits("<r><e/><e/><e/></r>", limits));
  Limits sized;
  sized.textBytes = 5;
  sized.documentBytes = 22;
  std::string message;
  EXPECT_TRUE(withinLimits("<r>12345<e/>12345</r>", sized, &message)) << message;
  EXPECT_FALSE(withinLimits("<r>123456</r>", sized, &message));
  EXPECT_EQ(message, "a text of more than 5 bytes");
  EXPECT_FALSE(withinLimits("<r>1<e/>2<e/>3<e/>4</r>", sized, &message));
  EXPECT_EQ(message, "a document of more than 22 bytes");
}

// Texts and the other runs of character data are counted alike in pieces of any size and in
// either width: their lengths in units, here with every unit one byte wide.
TEST(XmlLimits, TextsCountAsTheWholeInPiecesAndInTheirWideForm) {
  Limits limits;
  limits.textBytes = 10;
  limits.valueBytes = 10;
  const std::string documents[] = {
      "<r>12345<!--c-->67890</r>",
      "<r>12345<!--c-->678901</r>",
      "<r>12345<![CDATA[6789]]>01</r>",
      "<r>1234567890<e/>1234567890</r>",
      "<r><!--1234567890x--></r>",
      "<r><?p 1234567890?></r>",
      "<!DOCTYPE r [<!ENTITY e '12345678901'>]><r/>",
      "<r>1234567890</r >1</r>",
  };
  for (const std::string& document : documents) {
    const bool within = withinLimits(document, limits);
    expectPiecesCountAsTheWhole(document, limits);
    Limits wideLimits = limits;
    wideLimits.textBytes = wideLimits.valueBytes = 20;
    std::string wideMessage;
    EXPECT_EQ(within, withinLimits(wide(document, false, true), wideLimits, &wideMessage)) << document;
  }
  EXPECT_TRUE(withinLimits("<r>12345<!--c-->67890</r>", limits));
  EXPECT_FALSE(withinLimits("<r>12345<!--c-->678901</r>", limits));
}

}  // namespace
