// What the bindings make of every fixture, good or bad, and of hostile documents made here: the
// written document (its length and a 64-bit FNV-1a hash of its bytes) or the refusal (the
// exception's class, place and message), against the record in expected-outputs.txt. A change in how
// documents are parsed or written must leave every line as it is. With TCX_RECORD_OUTPUTS set
// to a path the lines are written there instead of compared.

#include "LegacyTestEnv.h"
#include "TCX/TCX_Streams.h"
#include "TcxTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

std::string hashed(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= uint8_t(c);
    hash *= 1099511628211ull;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%zu:%016llx", bytes.size(), static_cast<unsigned long long>(hash));
  return text;
}

// The message on one line: '\' and line ends escaped.
std::string oneLine(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// "written <hash>" or "refused <class> at <place> <message>".
std::string outcome(const std::string& document) {
  try {
    xml::Document_t read;
    read.Read(tcx::IStringStream_t(document, tcxtest::Registry()));
    return "written " + hashed(tcxtest::Write(*read.Root().Get()));
  } catch (const glo::Exception_t& e) {
    // A named failure place is part of what is refused; a place in the layer's own sources (named
    // from the top of the tree) is not.
    const bool sourceLine = e.File().rfind("external/", 0) == 0 || e.File().rfind("../external/", 0) == 0;
    return "refused " + std::string(typeid(e).name()) + " at " +
           (sourceLine ? std::string("source") : e.File() + ":" + std::to_string(e.Line())) + " " +
           oneLine(legacytest::Narrow(e.Message()));
  }
}

const std::string kRoot = "http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2";
const std::string kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DovezideZeroreDozodazu xmlns=\"" + kRoot +
                            "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
const std::string kEnd = "</DovezideZeroreDozodazu>";

std::string activity(const std::string& lapInside, const std::string& notes = "") {
  return kHeader + "<Activities><Activity Sport=\"Running\"><Id>2009-03-05T07:08:09Z</Id>" +
         "<Lap StartTime=\"2009-03-05T07:08:09Z\"><TotalTimeSeconds>60</TotalTimeSeconds>"
         "<DistanceMeters>100</DistanceMeters><Calories>5</Calories><Intensity>Active</Intensity>"
         "<TriggerMethod>Manual</TriggerMethod>" +
         lapInside + notes + "</Lap></Activity></Activities>" + kEnd;
}

const std::string kPoint =
    "<Track><Trackpoint><Time>2009-03-05T07:08:09Z</Time><Position><LatitudeDegrees>45.5</LatitudeDegrees>"
    "<LongitudeDegrees>7.25</LongitudeDegrees></Position><HeartRateBpm><Value>140</Value></HeartRateBpm>"
    "</Trackpoint></Track>";

// Documents made here: odd but valid layouts and hostile or broken ones.
std::vector<std::pair<std::string, std::string>> madeDocuments() {
  std::vector<std::pair<std::string, std::string>> out = {
      {"plain activity", activity(kPoint)},
      {"comment inside a value", activity(kPoint, "<Notes>a<!-- c -->b</Notes>")},
      {"CDATA in a value", activity(kPoint, "<Notes><![CDATA[<x>&]]> and more</Notes>")},
      {"text then CDATA", activity(kPoint, "<Notes>a<![CDATA[b]]>c</Notes>")},
      {"processing instruction in a value", activity(kPoint, "<Notes><?pi x?>text</Notes>")},
      {"entities and character references", activity(kPoint, "<Notes>&lt;&amp;&#x1F3C3;&#233;&gt;</Notes>")},
      {"whitespace around values", activity("<Track>\n <Trackpoint>\n  <Time> 2009-03-05T07:08:09Z </Time>\n"
                                            " </Trackpoint>\n</Track>",
                                            "<Notes>  two  spaces  </Notes>")},
      {"empty notes", activity(kPoint, "<Notes></Notes>")},
      {"empty CDATA notes", activity(kPoint, "<Notes><![CDATA[]]></Notes>")},
      {"escaped characters written back", activity(kPoint, "<Notes>\"quote\" 'apos' &amp; \r\n tab\t</Notes>")},
      {"prefixed root",
       "<t:DovezideZeroreDozodazu xmlns:t=\"" + kRoot + "\"><t:Activities/></t:DovezideZeroreDozodazu>"},
      {"unknown root", "<Other xmlns=\"urn:other\"/>"},
      {"no namespace", "<DovezideZeroreDozodazu/>"},
      {"invalid sport", kHeader +
                            "<Activities><Activity Sport=\"Flying\"><Id>2009-03-05T07:08:09Z</Id>"
                            "</Activity></Activities>" +
                            kEnd},
      {"value out of range", activity("<Cadence>300</Cadence>")},
      {"truncated", activity(kPoint).substr(0, 300)},
      {"not well formed", kHeader + "<Activities></Activity>" + kEnd},
      {"bytes that are not UTF-8", activity(kPoint, "<Notes>\xff\xfe</Notes>")},
      {"control character", activity(kPoint, "<Notes>&#x1;</Notes>")},
      {"empty document", ""},
      {"doctype", "<?xml version=\"1.0\"?><!DOCTYPE DovezideZeroreDozodazu [<!ENTITY a \"aaaa\">]>" + kHeader +
                      "<Activities/>" + kEnd},
      {"external entity", "<?xml version=\"1.0\"?><!DOCTYPE r SYSTEM \"file:///etc/passwd\">" + kHeader + kEnd},
      {"schema hint", "<DovezideZeroreDozodazu xmlns=\"" + kRoot +
                          "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" + kRoot +
                          " http://127.0.0.1:9/x.xsd\"><Activities/>" + kEnd},
  };
  std::string attributes = "<Activities";
  for (int i = 0; i < 100; ++i) attributes += " a" + std::to_string(i) + "=\"1\"";
  out.emplace_back("100 attributes", kHeader + attributes + "/>" + kEnd);
  std::string deep = kHeader;
  for (int i = 0; i < 300; ++i) deep += "<Activities>";
  out.emplace_back("300 deep", deep);
  out.emplace_back("an attribute of 11 MB",
                   kHeader + "<Activities x=\"" + std::string(11'000'000, 'x') + "\"/>" + kEnd);
  std::string points = "<Track>";
  for (int i = 0; i < 2000; ++i)
    points += "<Trackpoint><Time>2009-03-05T07:08:09Z</Time><DistanceMeters>" + std::to_string(i) +
              ".5</DistanceMeters></Trackpoint>";
  out.emplace_back("2,000 points", activity(points + "</Track>"));
  return out;
}

std::string expectedFile() { return std::string(LEGACY_IO_SOURCE_DIR) + "/libs/TCX/tests/expected-outputs.txt"; }

TEST(TcxOutputs, EveryDocumentIsWrittenOrRefusedAsRecorded) {
  std::vector<std::pair<std::string, std::string>> lines;
  for (const std::string& name : tcxtest::GoodFixtures())
    lines.emplace_back("fixture " + name, outcome(tcxtest::Fixture(name)));
  for (const auto& entry : std::filesystem::directory_iterator(tcxtest::FixturesFolder() + "bad/")) {
    const std::string name = "bad/" + entry.path().filename().string();
    lines.emplace_back("fixture " + name, outcome(tcxtest::Fixture(name)));
  }
  for (const auto& [name, document] : madeDocuments()) lines.emplace_back("made " + name, outcome(document));
  std::sort(lines.begin(), lines.end());

  if (const char* record = std::getenv("TCX_RECORD_OUTPUTS")) {
    std::ofstream out(record, std::ios::binary | std::ios::trunc);
    for (const auto& [name, result] : lines) out << name << '\t' << result << '\n';
    GTEST_SKIP() << "recorded in " << record;
  }
  std::map<std::string, std::string> expected;
  std::ifstream in(expectedFile(), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
  }
  ASSERT_EQ(expected.size(), lines.size());
  for (const auto& [name, result] : lines) {
    SCOPED_TRACE(name);
    const auto found = expected.find(name);
    ASSERT_NE(found, expected.end());
    EXPECT_EQ(result, found->second);
  }
}

}  // namespace
