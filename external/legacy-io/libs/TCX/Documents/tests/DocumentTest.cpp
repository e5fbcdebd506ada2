// The document base: opening a missing, an invalid, a DOCTYPE and a valid file, the predicates on
// the root, the namespace sets, and the two small conversions of TCX elements.

#include "FdbTestSupport.h"
#include "LegacyTestEnv.h"
#include "TCX/Documents/TCX_Document.h"
#include "TCX/Documents/TCX_Namespaces.h"
#include "TCX/TC1/TC1_All.h"
#include "TCX/TC2/TC2_All.h"
#include "TCX/TCX_Conversions.h"
#include "TcxTestSupport.h"
#include "WIN/WIN_Debug.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

// The debug log's text while it lives.
class DebugLog {
 public:
  DebugLog() { win::DebugServer().SetOutput(&mText); }
  ~DebugLog() { win::DebugServer().SetOutput(nullptr); }
  std::string Text() const { return mText.str(); }

 private:
  std::ostringstream mText;
};

std::wstring fixture(const std::string& name) { return legacytest::Wide(tcxtest::FixturesFolder() + name); }

std::wstring saved(const std::string& name, const std::string& text) {
  const std::string path = legacytest::MakeFolder("documents") + "/" + name;
  legacytest::WriteText(path, text);
  return legacytest::Wide(path);
}

const std::string kTc2 = "http://www.dodoze.com/xmlschemas/DovezideZeroreDozodazu/v2";

TEST(TcxDocument, AMissingFileIsSilentAndHasNoRoot) {
  const DebugLog log;
  const tcx::Document_t document(legacytest::Wide(legacytest::Root() + "/nowhere.tcx"),
                                 tcx::DovezideZeroreDozodazuNamespaces());
  EXPECT_FALSE(document.Root());
  EXPECT_FALSE(document.FileFound());
  EXPECT_FALSE(document.WasParsed());
  EXPECT_TRUE(log.Text().empty()) << log.Text();
}

TEST(TcxDocument, AnInvalidFileWritesFourLinesAndHasNoRoot) {
  const DebugLog log;
  const tcx::Document_t document(fixture("bad/sport-outside-enumeration.tcx"), tcx::DovezideZeroreDozodazuNamespaces());
  EXPECT_FALSE(document.Root());
  EXPECT_TRUE(document.FileFound());
  EXPECT_FALSE(document.WasParsed());
  const std::string text = log.Text();
  const size_t opening = text.find("\nException opening TCX document");
  const size_t file = text.find("\nFilename: ");
  const size_t line = text.find("\nLine: ");
  const size_t reason = text.find("\nReason: ");
  ASSERT_NE(opening, std::string::npos) << text;
  EXPECT_LT(opening, file);
  EXPECT_LT(file, line);
  EXPECT_LT(line, reason);
  EXPECT_NE(text.find("sport-outside-enumeration.tcx", reason), std::string::npos) << text;
}

TEST(TcxDocument, ADoctypeIsRefusedFromAFileAndFromText) {
  const DebugLog log;
  const tcx::Document_t file(fixture("bad/doctype.tcx"), tcx::DovezideZeroreDozodazuNamespaces());
  EXPECT_FALSE(file.Root());
  EXPECT_FALSE(file.WasParsed());
  EXPECT_NE(log.Text().find("\nReason: "), std::string::npos);
  EXPECT_THROW(tcx::Document_t(tcxtest::Fixture("bad/doctype.tcx"), tcx::DovezideZeroreDozodazuNamespaces()),
               xml::Exception_t);
  EXPECT_THROW(tcx::Document_t(std::string("<not xml"), tcx::HistoryNamespaces()), xml::Exception_t);
}

TEST(TcxDocument, ThePredicatesLookAtTheTcxV2Root) {
  const tcx::Document_t folders(fixture("folders.tcx"), tcx::DovezideZeroreDozodazuNamespaces());
  ASSERT_TRUE(folders.Root());
  EXPECT_TRUE(folders.HasHistoryFolders());
  EXPECT_FALSE(folders.HasWorkoutFolders());
  EXPECT_FALSE(folders.HasCourseFolders());
  EXPECT_FALSE(folders.HasActivities());  // present but empty
  EXPECT_FALSE(folders.HasWorkouts());
  EXPECT_FALSE(folders.HasCourses());

  const tcx::Document_t multisport(fixture("multisport.tcx"), tcx::HistoryNamespaces());
  ASSERT_TRUE(multisport.Root());
  ASSERT_TRUE(multisport.Tc2Root()->Activities);
  EXPECT_TRUE(multisport.Tc2Root()->Activities->Activity.empty());
  EXPECT_TRUE(multisport.HasActivities());

  EXPECT_TRUE(tcx::Document_t(fixture("courses.tcx"), tcx::CourseNamespaces()).HasCourses());
  EXPECT_TRUE(tcx::Document_t(fixture("workouts.tcx"), tcx::WorkoutNamespaces()).HasWorkouts());

  const tcx::Document_t v1(fixture("v1-workouts.tcx"), tcx::WorkoutNamespaces());
  ASSERT_TRUE(v1.Root());
  EXPECT_TRUE(dynamic_cast<const tc1::DovezideZeroreDozodazu_t*>(v1.Root().Get()));
  EXPECT_FALSE(v1.HasActivities() || v1.HasHistoryFolders() || v1.HasWorkouts() || v1.HasWorkoutFolders() ||
               v1.HasCourses() || v1.HasCourseFolders());

  // References alone are no folders.
  const std::string refsOnly = "<DovezideZeroreDozodazu xmlns=\"" + kTc2 +
                               "\"><Folders><History><Running Name=\"R\"><ActivityRef><Id>2009-03-05T07:08:09Z</Id>"
                               "</ActivityRef></Running><Biking Name=\"B\"/><Other Name=\"O\"/><MultiSport Name=\"M\"/>"
                               "</History></Folders></DovezideZeroreDozodazu>";
  const tcx::Document_t references(saved("refs.tcx", refsOnly), tcx::HistoryNamespaces());
  ASSERT_TRUE(references.Root());
  EXPECT_FALSE(references.HasHistoryFolders());

  // A root the set does not list is no TCX v2 root.
  const tcx::Document_t profile(fixture("profile-v2.xml"), tcx::HistoryNamespaces());
  EXPECT_FALSE(profile.Tc2Root());
  EXPECT_FALSE(profile.HasActivities());
}

TEST(TcxDocument, TheNamespaceSets) {
  EXPECT_EQ(tcx::DovezideZeroreDozodazuNamespaces().size(), 17u);
  const xml::NamespaceTable_t profile = tcx::UserProfileNamespaces();
  ASSERT_EQ(profile.size(), 6u);
  for (const char* path :
       {"/xmlschemas/DovezideZeroreDozodazu/v2", "/xmlschemas/UserProfile/v1", "/xmlschemas/UserProfile/v2",
        "/xmlschemas/ProfileExtension/v1", "/xmlschemas/CalorieBurnData/v1", "/xmlschemas/ProfileExtension/v2"})
    EXPECT_EQ(profile.count(xml::WideToXerces(std::wstring(xml::gcSchemaAddress) + legacytest::Wide(path))), 1u)
        << path;
  EXPECT_EQ(tcx::NewLeafNamespaces().size(), 2u);
  EXPECT_EQ(tcx::ActivityGoalsNamespaces().size(), 2u);
  EXPECT_EQ(tcx::HistoryNamespaces().size(), 6u);
  EXPECT_EQ(tcx::CourseNamespaces().size(), 4u);
  EXPECT_EQ(tcx::WorkoutNamespaces().size(), 4u);
  const auto tc2 = tcx::HistoryNamespaces().at(tc2::gXmlNamespace);
  EXPECT_EQ(std::wstring(tc2.schemaLocation.first), L"tcx");
  EXPECT_EQ(std::wstring(tc2.schemaLocation.second), L"TC2/DovezideZeroreDozodazuv2.xsd");
}

TEST(TcxDocument, RestrictedTokensAndPositions) {
  EXPECT_EQ(tcx::GetRestrictedToken(L"twenty characters!!!").Value(), L"twenty characte");
  EXPECT_EQ(tcx::GetRestrictedToken(L"abc").Value(), L"abc");
  EXPECT_EQ(tcx::GetTc2Position(geo::Position_t(1073741824, 0)).LatitudeDegrees.Value(), 90.0);
  EXPECT_EQ(tcx::GetTc2Position(geo::Position_t(-1073741824, 0)).LatitudeDegrees.Value(), -90.0);
  EXPECT_EQ(tcx::GetTc2Position(geo::Position_t(0, 0)).LongitudeDegrees.Value(), 0.0);
  EXPECT_DOUBLE_EQ(tcx::GetTc2Position(geo::Position_t(0, 11930465)).LongitudeDegrees.Value(),
                   11930465 / 11930464.711111112);
}

TEST(TcxDocument, WritingGoesThroughATemporaryFile) {
  const std::wstring path = saved("written.tcx", "old");
  const tc2::DovezideZeroreDozodazu_t root(tc2::Folders_t({}, {}, {}), {}, {}, {}, {}, {}, {}, {});
  tcx::Document_t::Write(path, root);
  const tcx::Document_t read(path, tcx::DovezideZeroreDozodazuNamespaces());
  EXPECT_TRUE(read.Tc2Root());
  EXPECT_THROW(tcx::Document_t::Write(legacytest::Wide(legacytest::Root() + "/no/such/folder/x.tcx"), root),
               xml::Exception_t);
}

}  // namespace
