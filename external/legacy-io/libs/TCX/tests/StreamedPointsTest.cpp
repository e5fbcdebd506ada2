// A track's points are bound as each one ends, while the document is still read, and leave the
// parsed tree at once; the bindings made that way are the ones made from the whole tree, and a
// point that fails fails the document in the same place with the same exception.

#include "LegacyTestEnv.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Streams.h"
#include "TcxTestSupport.h"
#include "XML/XML_Parser.h"
#include "XML/XML_Tree.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

const std::string kRoot = "http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2";
const std::string kExtension = "http://www.dodoze.com/xmlschemas/ActivityExtension/v2";

std::string point(int i, const std::string& prefix = "") {
  const std::string p = prefix.empty() ? "" : prefix + ":";
  return "<" + p + "Trackpoint><" + p + "Time>2009-03-05T07:" + std::to_string(10 + i / 60 % 50) + ":" +
         std::to_string(10 + i % 50) + "Z</" + p + "Time><" + p + "Position><" + p + "LatitudeDegrees>45." +
         std::to_string(i) + "</" + p + "LatitudeDegrees><" + p + "LongitudeDegrees>7." + std::to_string(i) + "</" + p +
         "LongitudeDegrees></" + p + "Position><" + p + "HeartRateBpm><" + p + "Value>" + std::to_string(100 + i % 90) +
         "</" + p + "Value></" + p + "HeartRateBpm><" + p + "Extensions><TPX xmlns=\"" + kExtension + "\"><Speed>" +
         std::to_string(i % 7) + ".5</Speed></TPX></" + p + "Extensions></" + p + "Trackpoint>";
}

// An activity whose laps hold the given tracks; `prefix` names the root's namespace.
std::string activity(const std::vector<std::string>& laps, const std::string& prefix = "") {
  const std::string p = prefix.empty() ? "" : prefix + ":";
  const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + p + "DovezideZeroreDozodazu " + declaration +
                    "=\"" + kRoot + "\"><" + p + "Activities><" + p + "Activity Sport=\"Biking\"><" + p +
                    "Id>2009-03-05T07:08:09Z</" + p + "Id>";
  for (const std::string& tracks : laps)
    out += "<" + p + "Lap StartTime=\"2009-03-05T07:08:09Z\"><" + p + "TotalTimeSeconds>60</" + p +
           "TotalTimeSeconds><" + p + "DistanceMeters>100</" + p + "DistanceMeters><" + p + "Calories>5</" + p +
           "Calories><" + p + "Intensity>Active</" + p + "Intensity><" + p + "TriggerMethod>Manual</" + p +
           "TriggerMethod>" + tracks + "</" + p + "Lap>";
  return out + "</" + p + "Activity></" + p + "Activities></" + p + "DovezideZeroreDozodazu>";
}

std::string track(int first, int count, const std::string& prefix = "") {
  const std::string p = prefix.empty() ? "" : prefix + ":";
  std::string out = "<" + p + "Track>";
  for (int i = first; i < first + count; ++i) out += point(i, prefix);
  return out + "</" + p + "Track>";
}

// The registry without the rules of elements bound as they end: everything bound from the tree.
xml::NamespaceTable_t treeOnly() {
  xml::NamespaceTable_t table = tcxtest::Registry();
  for (auto& [ns, classes] : table) classes.early.clear();
  return table;
}

// What reading and writing back gives: the written text, or the exception's class, place and text.
std::string outcome(const std::string& document, const xml::NamespaceTable_t& table) {
  try {
    xml::Document_t read;
    read.Read(tcx::IStringStream_t(document, table));
    return "written " + tcxtest::Write(*read.Root().Get());
  } catch (const glo::Exception_t& e) {
    return "refused " + std::string(typeid(e).name()) + " at " + e.File() + ":" + std::to_string(e.Line()) + " " +
           legacytest::Narrow(e.Message());
  }
}

TEST(TcxStreamedPoints, ATracksPointsLeaveTheTreeAsTheyAreRead) {
  const std::string document = activity({track(0, 600), track(600, 400) + track(1000, 1)});
  const tcx::IStringStream_t stream(document, tcxtest::Registry());
  const xml::TreeReader_t reader(stream);
  // One node a point is left of the 15 each brings (its elements, texts and declaration).
  EXPECT_LT(reader.Tree().NodeCount(), 1001u + 100u);

  xml::Document_t read;
  read.Read(tcx::IStringStream_t(document, tcxtest::Registry()));
  const auto& root = read.Root().Make<tc2::DovezideZeroreDozodazu_t>();
  const auto& laps = root.Activities->Activity.at(0).Lap;
  ASSERT_EQ(laps.size(), 2u);
  ASSERT_EQ(laps[1].Track.size(), 2u);
  EXPECT_EQ(laps[0].Track.at(0).Trackpoint.size(), 600u);
  EXPECT_EQ(laps[1].Track[0].Trackpoint.size(), 400u);
  EXPECT_EQ(laps[1].Track[1].Trackpoint.size(), 1u);
  const tc2::Trackpoint_t& last = laps[1].Track[0].Trackpoint.back();
  EXPECT_DOUBLE_EQ(last.Position->LatitudeDegrees.Value(), 45.999);
  EXPECT_EQ(last.HeartRateBpm->Value.Value(), 100 + 999 % 90);
}

TEST(TcxStreamedPoints, EveryDocumentReadsAsFromTheWholeTree) {
  const std::string other = " xmlns:t=\"" + kRoot + "\"";
  std::string mixed = track(0, 2);
  // A point of another prefix of the same namespace between the others: the track does not
  // find it under its own prefix, and takes the other two one by one.
  mixed.insert(mixed.find("<Trackpoint>", 10), "<t:Trackpoint" + other + point(7, "t").substr(13));
  std::string failing = track(0, 3);
  // A processing instruction before a value's text: that point's binding fails.
  failing.insert(failing.find("<Time>", failing.find("<Time>") + 1) + 6, "<?pi x?>");
  std::string failingLap = activity({track(0, 2)});
  failingLap.insert(failingLap.find("<TotalTimeSeconds>") + 18, "<?pi x?>");
  struct Case {
    std::string name;
    std::string document;
    bool written;
  };
  std::string extension = activity({track(0, 2)});
  // Points below an element of another namespace are left in the tree (and the extension read
  // as unknown).
  extension.insert(extension.find("</Activity>"), "<Extensions><x:Track xmlns:x=\"urn:other\"><Trackpoint xmlns=\"" +
                                                      kRoot + "\"/></x:Track></Extensions>");
  const std::vector<Case> cases = {
      {"two laps", activity({track(0, 30), track(30, 20) + track(50, 5)}), true},
      {"all prefixed", activity({track(0, 10, "t")}, "t"), true},
      {"a point of another prefix", activity({mixed}), true},
      {"an empty track", activity({"<Track/>"}), true},
      {"a point that fails", activity({failing}), false},
      {"a lap that fails before its points", failingLap, false},
      {"points in an activity's extension", extension, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string streamed = outcome(c.document, tcxtest::Registry());
    EXPECT_EQ(streamed, outcome(c.document, treeOnly()));
    EXPECT_EQ(streamed.rfind("written ", 0) == 0, c.written) << streamed;
  }
}

}  // namespace
